#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// One step of a coding path: an object member's name, or an array index (then
// stringValue reads "Index N").
struct CodingKey {
    std::string stringValue;
    std::optional<std::int64_t> intValue;

    static CodingKey member(std::string name) { return {std::move(name), std::nullopt}; }
    static CodingKey index(std::int64_t i) { return {"Index " + std::to_string(i), i}; }

    friend bool operator==(const CodingKey&, const CodingKey&) = default;
};

using CodingPath = std::vector<CodingKey>;

// The member names of a path joined by "." ("cameras.Index 0.id").
std::string describeCodingPath(const CodingPath& path);

// A JSON value could not be read as the type asked for.
class DecodingError : public std::exception {
public:
    enum class Kind {
        typeMismatch,   // a value of the wrong JSON kind, or a tagged variant without exactly one case
        valueNotFound,  // null where a value is required
        keyNotFound,    // a required member is missing
        dataCorrupted,  // the JSON is invalid, or a value is of the right kind but unusable
    };

    DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription,
                  std::string typeName = {}, std::optional<CodingKey> key = std::nullopt);

    static DecodingError typeMismatch(std::string typeName, CodingPath path, std::string debugDescription);
    static DecodingError valueNotFound(std::string typeName, CodingPath path, std::string debugDescription);
    static DecodingError keyNotFound(CodingKey key, CodingPath path, std::string debugDescription);
    static DecodingError dataCorrupted(CodingPath path, std::string debugDescription);

    Kind kind() const { return kind_; }
    // The path of the value that failed (for keyNotFound: of the object missing the key).
    const CodingPath& codingPath() const { return codingPath_; }
    const std::string& debugDescription() const { return debugDescription_; }
    // typeMismatch and valueNotFound: the type that was expected.
    const std::string& typeName() const { return typeName_; }
    // keyNotFound: the missing key.
    const std::optional<CodingKey>& key() const { return key_; }

    // The user-facing text: "The data couldn’t be read because it is missing." for
    // missing keys and values, "The data couldn’t be read because it isn’t in the
    // correct format." otherwise.
    const char* what() const noexcept override;

    // Kind, type or key, path and debug text, for logs and tests.
    std::string detailedDescription() const;

private:
    Kind kind_;
    CodingPath codingPath_;
    std::string debugDescription_;
    std::string typeName_;
    std::optional<CodingKey> key_;
};

}  // namespace tavo
