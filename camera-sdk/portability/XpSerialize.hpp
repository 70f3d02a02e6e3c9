#pragma once

#include "camera-sdk/portability/XpDateTime.hpp"
#include "camera-sdk/portability/XpIniArray.hpp"
#include "camera-sdk/portability/XpIniDict.hpp"
#include "camera-sdk/portability/XpPointTemplate.hpp"
#include "camera-sdk/portability/XpString.hpp"

// Base of objects that load and store themselves through a typed dictionary,
// with typed finds and adds by key (paths allowed). The adds only create
// keys: a key that exists answers false and keeps its value.
class XpSerialize {
public:
    virtual ~XpSerialize() = default;
    virtual XpResult Load(XpIniDict& dict) = 0;
    virtual XpResult Store(XpIniDict& dict) = 0;

    static bool findIntElement(XpIniDict& dict, const XpStringT<char>& key, int& out);
    static bool findRealElement(XpIniDict& dict, const XpStringT<char>& key, double& out);
    static bool findFloatElement(XpIniDict& dict, const XpStringT<char>& key, float& out);
    static bool findStringElement(XpIniDict& dict, const XpStringT<char>& key, XpStringT<char>& out);
    static bool findDateTimeElement(XpIniDict& dict, const XpStringT<char>& key, XpDateTime& out);
    static bool findPointElement(XpIniDict& dict, const XpStringT<char>& key, XpPointTemplate<double>& out);
    static bool addIntElement(XpIniDict& dict, const XpStringT<char>& key, int value);
    static bool addRealElement(XpIniDict& dict, const XpStringT<char>& key, double value);
    static bool addStringElement(XpIniDict& dict, const XpStringT<char>& key, const XpStringT<char>& value);
    static bool addDateTimeElement(XpIniDict& dict, const XpStringT<char>& key, const XpDateTime& value);
    static bool addPointElement(XpIniDict& dict, const XpStringT<char>& key, const XpPointTemplate<double>& value);
    static bool addArrayElement(XpIniDict& dict, const XpStringT<char>& key, const XpPointTemplate<double>& value);
    static bool addArrayItem(XpIniArray* array, const XpStringT<char>& key, const XpPointTemplate<double>& value);
};
