/*
 * Holds an x and y pair of one type T, each value-initialized.
 */
#pragma once

template <typename T>
struct XpPointTemplate {
    T x{};
    T y{};
};
