/*
 * Reads and writes typed values in an INI-style dictionary by key. Each find goes through one
 * helper that looks the key up and checks the node type, so a missing key and a node of another
 * type both answer false. Floats are stored and read as reals. A point is a sub-dictionary with
 * real X and Y entries. Each add creates the node with AddElement, then fetches it again by key to
 * set its value.
 */
#include "camera-sdk/portability/XpSerialize.hpp"

namespace {

// Answers the node only when it exists and has the wanted type, so callers may cast by that type.
// A missing key and a wrong type look the same to the caller.
XpIniElement* elementOfType(XpIniDict& dict, const XpStringT<char>& key, XpIniNodeType type) {
    XpIniElement* element = dict[key];
    if (element == nullptr || element->GetIniNodeType() != type) return nullptr;
    return element;
}

} // namespace

// Succeeds only for an Int node whose GetValue reports 0. A Real node under the key answers false;
// it is not converted.
bool XpSerialize::findIntElement(XpIniDict& dict, const XpStringT<char>& key, int& out) {
    XpIniElement* element = elementOfType(dict, key, XpIniNodeInt);
    return element != nullptr && element->GetValue(&out) == 0;
}

bool XpSerialize::findRealElement(XpIniDict& dict, const XpStringT<char>& key, double& out) {
    XpIniElement* element = elementOfType(dict, key, XpIniNodeReal);
    return element != nullptr && element->GetValue(&out) == 0;
}

// Reads a Real node as double, then narrows it: 0.1 comes back as the nearest float, about
// 0.100000001. When the read fails, out keeps its old value.
bool XpSerialize::findFloatElement(XpIniDict& dict, const XpStringT<char>& key, float& out) {
    double value = 0;
    if (!findRealElement(dict, key, value)) return false;
    out = static_cast<float>(value);
    return true;
}

bool XpSerialize::findStringElement(XpIniDict& dict, const XpStringT<char>& key, XpStringT<char>& out) {
    XpIniElement* element = elementOfType(dict, key, XpIniNodeString);
    return element != nullptr && element->GetValue(&out) == 0;
}

bool XpSerialize::findDateTimeElement(XpIniDict& dict, const XpStringT<char>& key, XpDateTime& out) {
    XpIniElement* element = elementOfType(dict, key, XpIniNodeDate);
    return element != nullptr && element->GetValue(&out) == 0;
}

// Both coordinates are read into a local first, so out changes only when X and Y are both found as
// Real nodes.
bool XpSerialize::findPointElement(XpIniDict& dict, const XpStringT<char>& key, XpPointTemplate<double>& out) {
    // The cast relies on the XpIniNodeDict check made in elementOfType.
    auto* point = static_cast<XpIniDict*>(elementOfType(dict, key, XpIniNodeDict));
    if (point == nullptr) return false;
    XpPointTemplate<double> value;
    if (!findRealElement(*point, "X", value.x) || !findRealElement(*point, "Y", value.y)) return false;
    out = value;
    return true;
}

// The int is widened to long long for SetValue.
bool XpSerialize::addIntElement(XpIniDict& dict, const XpStringT<char>& key, int value) {
    if (dict.AddElement(key, XpIniNodeInt, 0) != 0) return false;
    return dict[key]->SetValue(static_cast<long long>(value)) == 0;
}

bool XpSerialize::addRealElement(XpIniDict& dict, const XpStringT<char>& key, double value) {
    if (dict.AddElement(key, XpIniNodeReal, 0) != 0) return false;
    return dict[key]->SetValue(value) == 0;
}

bool XpSerialize::addStringElement(XpIniDict& dict, const XpStringT<char>& key, const XpStringT<char>& value) {
    if (dict.AddElement(key, XpIniNodeString, 0) != 0) return false;
    return dict[key]->SetValue(value.GetBuffer()) == 0;
}

bool XpSerialize::addDateTimeElement(XpIniDict& dict, const XpStringT<char>& key, const XpDateTime& value) {
    if (dict.AddElement(key, XpIniNodeDate, 0) != 0) return false;
    // The node was just created as XpIniNodeDate; the cast to XpIniDate relies on that to reach
    // its date setter.
    return static_cast<XpIniDate*>(dict[key])->SetValue(value) == 0;
}

// Writes X, then Y. When either add fails the call answers false, and any node already added stays
// in the dictionary.
bool XpSerialize::addPointElement(XpIniDict& dict, const XpStringT<char>& key, const XpPointTemplate<double>& value) {
    if (dict.AddElement(key, XpIniNodeDict, 0) != 0) return false;
    auto* point = static_cast<XpIniDict*>(dict[key]);
    return addRealElement(*point, "X", value.x) && addRealElement(*point, "Y", value.y);
}

// findPointElement reads points only from the dictionary form, not from this array form.
bool XpSerialize::addArrayElement(XpIniDict& dict, const XpStringT<char>& key, const XpPointTemplate<double>& value) {
    if (dict.AddElement(key, XpIniNodeArray, 0) != 0) return false;
    XpIniElement* array = dict[key];
    // Both names read as index 0, so each lands in front: the array ends as y, x.
    if (array->AddElement(XpStringT<char>("X"), XpIniNodeReal, 0) != 0 || (*array)[0]->SetValue(value.x) != 0) {
        return false;
    }
    return array->AddElement(XpStringT<char>("Y"), XpIniNodeReal, 0) == 0 && (*array)[0]->SetValue(value.y) == 0;
}

bool XpSerialize::addArrayItem(XpIniArray*, const XpStringT<char>&, const XpPointTemplate<double>&) { return false; }
