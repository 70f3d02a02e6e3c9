/*
 * Builds and describes decoding errors. The factories fill only the fields their kind uses. what()
 * maps the four kinds onto two fixed user texts, and detailedDescription adds the kind, the type
 * or key, the dotted path and the debug text.
 */
#include "TavoRuntime/DecodingError.hpp"

namespace tavo {

std::string describeCodingPath(const CodingPath& path) {
    std::string out;
    // Keys are joined by '.', with no separator before the first; an empty path gives an empty
    // string.
    for (const CodingKey& key : path) {
        if (!out.empty()) out += '.';
        out += key.stringValue;
    }
    return out;
}

DecodingError::DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription, std::string typeName,
                             std::optional<CodingKey> key)
    : kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)),
      typeName_(std::move(typeName)),
      key_(std::move(key)) {}

DecodingError DecodingError::typeMismatch(std::string typeName, CodingPath path, std::string debugDescription) {
    return DecodingError(Kind::typeMismatch, std::move(path), std::move(debugDescription), std::move(typeName));
}

DecodingError DecodingError::valueNotFound(std::string typeName, CodingPath path, std::string debugDescription) {
    return DecodingError(Kind::valueNotFound, std::move(path), std::move(debugDescription), std::move(typeName));
}

DecodingError DecodingError::keyNotFound(CodingKey key, CodingPath path, std::string debugDescription) {
    // keyNotFound carries the key rather than a type name, so typeName stays empty.
    return DecodingError(Kind::keyNotFound, std::move(path), std::move(debugDescription), {}, std::move(key));
}

DecodingError DecodingError::dataCorrupted(CodingPath path, std::string debugDescription) {
    return DecodingError(Kind::dataCorrupted, std::move(path), std::move(debugDescription));
}

const char* DecodingError::what() const noexcept {
    // Missing keys and values share one message; typeMismatch and dataCorrupted break out to the
    // format message after the switch.
    switch (kind_) {
        case Kind::keyNotFound:
        case Kind::valueNotFound:
            return "The data couldn\u2019t be read because it is missing.";
        case Kind::typeMismatch:
        case Kind::dataCorrupted:
            break;
    }
    return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}

std::string DecodingError::detailedDescription() const {
    std::string out;
    switch (kind_) {
        case Kind::typeMismatch: out = "typeMismatch(" + typeName_ + ")"; break;
        case Kind::valueNotFound: out = "valueNotFound(" + typeName_ + ")"; break;
        // An absent key prints as empty quotes.
        case Kind::keyNotFound: out = "keyNotFound(\"" + (key_ ? key_->stringValue : std::string()) + "\")"; break;
        case Kind::dataCorrupted: out = "dataCorrupted"; break;
    }
    // For example: keyNotFound("id") at "cameras.Index 0": followed by the debug text.
    out += " at \"" + describeCodingPath(codingPath_) + "\": " + debugDescription_;
    return out;
}

}  // namespace tavo
