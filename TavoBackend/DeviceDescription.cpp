/*
 * Hashes a description from all four fields, the same ones the defaulted equality compares, so
 * equal descriptions hash alike.
 */
#include "TavoBackend/DeviceDescription.hpp"

#include "TavoRuntime/Hasher.hpp"

std::size_t std::hash<tavo::DeviceDescription>::operator()(const tavo::DeviceDescription& description) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(description.id);
    hasher.combine(description.model);
    hasher.combine(description.osVersion);
    hasher.combine(description.locale);
    return hasher.finalize();
}
