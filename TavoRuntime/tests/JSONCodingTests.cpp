/*
 * Tests of the JSON coding layer: records and tagged variants are encoded to `Json`, decoded back,
 * and checked against the typed `DecodingError` each kind of bad input raises, with its kind, key,
 * coding path and messages. `Sample` and `Shape` get hand-written `JSONCoding` specializations
 * that show the two patterns domain types use. Records go through `RecordEncoder` and
 * `RecordDecoder`. Single-case objects go through `taggedCase` and `Decoder::tagged`.
 * `decodingErrorOf` turns a thrown `DecodingError` into a value the tests inspect. Further tests
 * cover date codings, UUID and byte text, integer ranges, writer formatting and standard
 * containers.
 */
#include "TavoRuntime/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavo {
namespace {

// A record with required and optional fields, as domain records are coded.
struct Sample {
    std::string name;
    std::int64_t count = 0;
    // Coded with `optionalField`, so `nullopt` leaves the key out of the object instead of writing
    // null.
    std::optional<std::int64_t> size;
    // With default options a `Date` is written as seconds since the reference date:
    // `dateFromSecondsSinceReferenceDate(10.5)` becomes 10.5 in the round-trip test.
    std::optional<Date> taken;

    friend bool operator==(const Sample&, const Sample&) = default;
};

// A tagged variant: a case without payload, one with a labelled payload and
// one with an unlabelled payload ("_0").
struct Shape {
    struct Dot {
        friend bool operator==(const Dot&, const Dot&) = default;
    };
    struct Circle {
        std::int64_t radius;
        std::optional<std::string> label;
        friend bool operator==(const Circle&, const Circle&) = default;
    };
    struct Named {
        std::string value;
        friend bool operator==(const Named&, const Named&) = default;
    };
    std::variant<Dot, Circle, Named> value;
    friend bool operator==(const Shape&, const Shape&) = default;
};

}  // namespace

// `typeName` is handed to `d.record`, so a non-object input reports "Sample" in the error's
// `typeName()`.
template <>
struct JSONCoding<Sample> {
    static constexpr std::string_view typeName = "Sample";
    static Json encode(const Sample& s, const Encoder& e) {
        // Keys are written in call order, but the writer sorts keys, so order here does not affect
        // the text.
        return RecordEncoder(e).field("name", s.name).field("count", s.count).optionalField("size", s.size).optionalField("taken", s.taken).json();
    }
    static Sample decode(const Decoder& d) {
        const RecordDecoder r = d.record(typeName);
        // Braced initialization evaluates left to right and must follow the member order name,
        // count, size, taken. With several keys missing, the error names the first in that order.
        return {r.decode<std::string>("name"), r.decode<std::int64_t>("count"), r.decodeIfPresent<std::int64_t>("size"),
                r.decodeIfPresent<Date>("taken")};
    }
};

template <>
struct JSONCoding<Shape> {
    static constexpr std::string_view typeName = "Shape";
    static Json encode(const Shape& s, const Encoder& e) {
        // A case without payload is written as its tag with an empty object: `{"dot":{}}`.
        if (std::holds_alternative<Shape::Dot>(s.value)) return taggedCase("dot");
        if (const auto* c = std::get_if<Shape::Circle>(&s.value)) {
            return taggedCase("circle", RecordEncoder(e).field("radius", c->radius).optionalField("label", c->label).json());
        }
        // Reached only for `Named`, the one remaining alternative; "_0" is the key used for an
        // unlabelled payload.
        return taggedCase("named", RecordEncoder(e).field("_0", std::get<Shape::Named>(s.value).value).json());
    }
    static Shape decode(const Decoder& d) {
        // Counts only the listed tags among the object's keys. Exactly one must be present, so
        // `{"dot":{},"other":true}` decodes, while `{}`, two tags, or only unknown keys fail as
        // `typeMismatch`.
        const TaggedCase tagged = d.tagged(typeName, {"dot", "circle", "named"});
        // The payload of a dot is not read, so members inside it are ignored.
        if (tagged.name == "dot") return {Shape::Dot{}};
        if (tagged.name == "circle") {
            return {Shape::Circle{tagged.payload.decode<std::int64_t>("radius"), tagged.payload.decodeIfPresent<std::string>("label")}};
        }
        // Any tag other than "dot" and "circle" that `tagged` accepted must be "named".
        return {Shape::Named{tagged.payload.decode<std::string>("_0")}};
    }
};

namespace {

// Returns the `DecodingError` the decode throws. Any other exception escapes and fails the test.
template <class T>
DecodingError decodingErrorOf(std::string_view text) {
    try {
        (void)decodeFromJSONText<T>(text);
    } catch (const DecodingError& error) {
        return error;
    }
    // A successful decode is a non-fatal failure; the placeholder returned lets the caller's
    // checks still run.
    ADD_FAILURE() << "decoding succeeded: " << text;
    return DecodingError::dataCorrupted({}, "");
}

// Absent optionals are omitted entirely, not written as null, and a full record survives a round
// trip.
TEST(JSONCodingTest, RecordLeavesAbsentOptionalsOut) {
    const Sample sample{"a.jpg", 3, std::nullopt, std::nullopt};
    EXPECT_EQ(encodeToJSON(sample), Json::parse(R"({"name":"a.jpg","count":3})"));
    const Sample full{"a.jpg", 3, 42, dateFromSecondsSinceReferenceDate(10.5)};
    EXPECT_EQ(encodeToJSON(full), Json::parse(R"({"name":"a.jpg","count":3,"size":42,"taken":10.5})"));
    EXPECT_EQ(decodeFromJSON<Sample>(encodeToJSON(full)), full);
}

// A missing key and an explicit null both read as `nullopt`, and unknown members like "extra" are
// skipped.
TEST(JSONCodingTest, RecordReadsMissingOrNullOptionalsAsAbsentAndIgnoresOtherMembers) {
    const Sample expected{"a", 1, std::nullopt, std::nullopt};
    EXPECT_EQ(decodeFromJSONText<Sample>(R"({"name":"a","count":1})"), expected);
    EXPECT_EQ(decodeFromJSONText<Sample>(R"({"name":"a","count":1,"size":null,"taken":null,"extra":[1]})"), expected);
}

TEST(JSONCodingTest, RecordDecodingErrors) {
    const DecodingError missing = decodingErrorOf<Sample>(R"({"count":1})");
    EXPECT_EQ(missing.kind(), DecodingError::Kind::keyNotFound);
    // For a missing key the key is reported through `key()`, not appended to the coding path.
    EXPECT_EQ(missing.key()->stringValue, "name");
    // `what()` is the user-facing sentence; `debugDescription()` holds the technical detail.
    EXPECT_STREQ(missing.what(), "The data couldn\u2019t be read because it is missing.");

    const DecodingError nullRequired = decodingErrorOf<Sample>(R"({"name":null,"count":1})");
    EXPECT_EQ(nullRequired.kind(), DecodingError::Kind::valueNotFound);
    // A null for a required field is `valueNotFound`, with the field's key in the path.
    EXPECT_EQ(describeCodingPath(nullRequired.codingPath()), "name");

    const DecodingError wrongKind = decodingErrorOf<Sample>(R"({"name":"a","count":"1"})");
    EXPECT_EQ(wrongKind.kind(), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(describeCodingPath(wrongKind.codingPath()), "count");
    EXPECT_EQ(wrongKind.debugDescription(), "Expected to decode Int but found a string instead.");
    EXPECT_STREQ(wrongKind.what(), "The data couldn\u2019t be read because it isn\u2019t in the correct format.");

    // A fractional number for an integer field is `dataCorrupted`, while a whole-valued 2.0 is
    // accepted as 2.
    const DecodingError fraction = decodingErrorOf<Sample>(R"({"name":"a","count":1.5})");
    EXPECT_EQ(fraction.kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodeFromJSONText<Sample>(R"({"name":"a","count":2.0})").count, 2);

    const DecodingError notObject = decodingErrorOf<Sample>("[1]");
    EXPECT_EQ(notObject.kind(), DecodingError::Kind::typeMismatch);
    // Input that is not an object at all is a `typeMismatch` naming the record type.
    EXPECT_EQ(notObject.typeName(), "Sample");

    const DecodingError invalid = decodingErrorOf<Sample>("{");
    EXPECT_EQ(invalid.kind(), DecodingError::Kind::dataCorrupted);
    // Unparsable text surfaces as a `DecodingError`, not as a parser exception.
    EXPECT_EQ(invalid.debugDescription(), "The given data was not valid JSON.");
}

TEST(JSONCodingTest, TaggedVariantIsASingleMemberObject) {
    EXPECT_EQ(encodeToJSON(Shape{Shape::Dot{}}), Json::parse(R"({"dot":{}})"));
    EXPECT_EQ(encodeToJSON(Shape{Shape::Circle{2, std::nullopt}}), Json::parse(R"({"circle":{"radius":2}})"));
    EXPECT_EQ(encodeToJSON(Shape{Shape::Named{"x"}}), Json::parse(R"({"named":{"_0":"x"}})"));
    // Each alternative, including a labelled optional payload, survives encode then decode.
    for (const Shape& shape : {Shape{Shape::Dot{}}, Shape{Shape::Circle{2, "c"}}, Shape{Shape::Named{"x"}}}) {
        EXPECT_EQ(decodeFromJSON<Shape>(encodeToJSON(shape)), shape);
    }
}

TEST(JSONCodingTest, TaggedVariantReading) {
    EXPECT_EQ(decodeFromJSONText<Shape>(R"({"dot":{"ignored":1},"other":true})"), Shape{Shape::Dot{}});
    // A null optional inside a payload reads as absent, as in records.
    EXPECT_EQ(decodeFromJSONText<Shape>(R"({"circle":{"radius":3,"label":null}})"), (Shape{Shape::Circle{3, std::nullopt}}));

    for (const char* text : {R"({})", R"({"dot":{},"circle":{"radius":1}})", R"({"other":{}})"}) {
        const DecodingError error = decodingErrorOf<Shape>(text);
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch) << text;
        EXPECT_EQ(error.typeName(), "Shape");
        // The key-count error is raised at the variant itself, so its path is empty.
        EXPECT_TRUE(error.codingPath().empty());
        EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
    }

    const DecodingError notObject = decodingErrorOf<Shape>(R"({"dot":true})");
    EXPECT_EQ(notObject.kind(), DecodingError::Kind::typeMismatch);
    // A payload that is not an object is a `typeMismatch` at the tag's path.
    EXPECT_EQ(describeCodingPath(notObject.codingPath()), "dot");

    const DecodingError missingPayload = decodingErrorOf<Shape>(R"({"circle":{}})");
    EXPECT_EQ(missingPayload.kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(missingPayload.key()->stringValue, "radius");
    // Errors inside the payload carry the tag as the path and the missing member as `key()`.
    EXPECT_EQ(describeCodingPath(missingPayload.codingPath()), "circle");
}

TEST(JSONCodingTest, CodingPathNamesArrayElements) {
    // The first element is complete; the second lacks "count", so decoding fails inside element 1.
    const DecodingError error = decodingErrorOf<std::vector<Sample>>(R"([{"name":"a","count":1},{"name":"b"}])");
    EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
    // Only the index is on the path, because the missing key is reported through `key()`.
    ASSERT_EQ(error.codingPath().size(), 1u);
    EXPECT_EQ(error.codingPath()[0].intValue, 1);
    EXPECT_EQ(describeCodingPath(error.codingPath()), "Index 1");
}

TEST(JSONCodingTest, DatesFollowTheChosenCoding) {
    const Date date = dateFromSecondsSince1970(1'741'356'309.25);
    struct Case {
        DateCoding coding;
        Json expected;
    };
    // The reference-date value is the 1970 value minus 978,307,200 seconds: 1,741,356,309.25
    // becomes 763,049,109.25.
    const Case cases[] = {
        {DateCoding::secondsSince1970, 1'741'356'309.25},
        {DateCoding::secondsSinceReferenceDate, 1'741'356'309.25 - 978'307'200},
        {DateCoding::iso8601WithFractionalSeconds, "2025-03-07T14:05:09.250000Z"},
    };
    for (const Case& c : cases) {
        const Json json = encodeToJSON(date, {c.coding});
        EXPECT_EQ(json, c.expected);
        // Decoding with the same coding as the encoder returns exactly the same date for each
        // coding.
        EXPECT_EQ(decodeFromJSON<Date>(json, {c.coding}), date);
    }
    // Plain `iso8601` drops the quarter second on output and refuses fractional text on input.
    EXPECT_EQ(encodeToJSON(date, {DateCoding::iso8601}), "2025-03-07T14:05:09Z");
    EXPECT_THROW(decodeFromJSON<Date>("2025-03-07T14:05:09.250Z", {DateCoding::iso8601}), DecodingError);
}

// A stored number far outside any calendar is damage: it fails decoding with a
// message naming it, whichever number coding the file uses, while the far
// dates the program itself stores still read back.
TEST(JSONCodingTest, DatesOutsideTheCalendarAreDecodingErrors) {
    struct Case {
        const char* text;
        DateCoding coding;
        std::optional<Date> expected;  // nullopt: refused
    };
    // The accepted cases sit at the edges. -62135596801 and 253402300800 are one second beyond
    // them, and 252423993600 is one second beyond 252423993599, which plus 978,307,200 is
    // 253,402,300,799.
    const Case cases[] = {
        {"[-62135596800]", DateCoding::secondsSince1970, distantPast()},
        {"[64092211200]", DateCoding::secondsSince1970, distantFuture()},
        {"[252423993599]", DateCoding::secondsSinceReferenceDate, dateFromSecondsSince1970(253'402'300'799)},
        {"[-62135596801]", DateCoding::secondsSince1970, std::nullopt},
        {"[253402300800]", DateCoding::secondsSince1970, std::nullopt},
        {"[252423993600]", DateCoding::secondsSinceReferenceDate, std::nullopt},
        {"[1e300]", DateCoding::secondsSinceReferenceDate, std::nullopt},
        {"[-1e300]", DateCoding::secondsSinceReferenceDate, std::nullopt},
        {"[9.2233720368547758e12]", DateCoding::secondsSince1970, std::nullopt},
        {"[-1.7976931348623157e308]", DateCoding::secondsSince1970, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            // Values are wrapped in an array so that a refusal shows the element's path as "Index
            // 0".
            EXPECT_EQ(decodeFromJSONText<std::vector<Date>>(c.text, {c.coding}), std::vector<Date>{*c.expected}) << c.text;
            continue;
        }
        try {
            (void)decodeFromJSONText<std::vector<Date>>(c.text, {c.coding});
            ADD_FAILURE() << "decoded " << c.text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << c.text;
            EXPECT_EQ(describeCodingPath(error.codingPath()), "Index 0") << c.text;
            EXPECT_NE(error.debugDescription().find("lies outside the years 1 to 9999"), std::string::npos)
                << error.debugDescription();
        }
    }
}

TEST(JSONCodingTest, UUIDAndBytesValidateTheirText) {
    const UUID uuid = *UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(encodeToJSON(uuid), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // UUID text is written in upper case but read in either case.
    EXPECT_EQ(decodeFromJSON<UUID>("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), uuid);
    EXPECT_EQ(decodingErrorOf<UUID>(R"("nope")").kind(), DecodingError::Kind::dataCorrupted);

    const Bytes bytes{0, 1, 2, 255};
    EXPECT_EQ(encodeToJSON(bytes), "AAEC/w==");
    EXPECT_EQ(decodeFromJSON<Bytes>("AAEC/w=="), bytes);
    // Base64 with a padding character missing is refused as corrupted data.
    EXPECT_EQ(decodingErrorOf<Bytes>(R"("AAEC/w=")").kind(), DecodingError::Kind::dataCorrupted);
}

TEST(JSONCodingTest, IntegerRanges) {
    EXPECT_EQ(decodeFromJSONText<std::int32_t>("-2147483648"), -2147483648LL);
    // The `int32` minimum is accepted and one past the maximum is refused. Out-of-range numbers
    // are `dataCorrupted`, while a JSON value of the wrong kind is `typeMismatch`.
    EXPECT_EQ(decodingErrorOf<std::int32_t>("2147483648").kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingErrorOf<std::uint16_t>("-1").kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingErrorOf<std::int64_t>("18446744073709551615").kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingErrorOf<std::int64_t>("true").kind(), DecodingError::Kind::typeMismatch);
    // A JSON number is never read as a bool.
    EXPECT_EQ(decodingErrorOf<bool>("1").kind(), DecodingError::Kind::typeMismatch);
}

TEST(JSONCodingTest, WriterSortsKeysPrettyPrintsAndEscapesSlashesOnRequest) {
    const Json value = Json::parse(R"({"b":[1,{"path":"/tmp/x"}],"a":{},"c":[]})");
    // Keys are sorted at every depth, and '/' is written as "\/" unless `withoutEscapingSlashes`
    // is set.
    EXPECT_EQ(writeJSON(value), R"({"a":{},"b":[1,{"path":"\/tmp\/x"}],"c":[]})");
    // Pretty printing indents by two spaces, separates keys with " : ", and keeps empty containers
    // on one line.
    EXPECT_EQ(writeJSON(value, {.prettyPrinted = true, .withoutEscapingSlashes = true}),
              "{\n"
              "  \"a\" : {},\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    {\n"
              "      \"path\" : \"/tmp/x\"\n"
              "    }\n"
              "  ],\n"
              "  \"c\" : []\n"
              "}");
    EXPECT_EQ(parseJSON(writeJSON(value)), value);
    // Non-ASCII characters are written as they are; only the quotes are escaped.
    EXPECT_EQ(writeJSON(Json("caf\u00E9 \"q\"")), "\"caf\u00E9 \\\"q\\\"\"");
}

TEST(JSONCodingTest, ContainersRoundTrip) {
    const std::map<std::string, std::vector<std::string>> map{{"x", {"1", "2"}}, {"y", {}}};
    EXPECT_EQ((decodeFromJSON<std::map<std::string, std::vector<std::string>>>(encodeToJSON(map))), map);
    const std::set<std::string> set{"b", "a"};
    // A set is written as an array in the set's sorted order.
    EXPECT_EQ(encodeToJSON(set), Json::parse(R"(["a","b"])"));
    EXPECT_EQ(decodeFromJSON<std::set<std::string>>(encodeToJSON(set)), set);
    // A null element in a container of required values is `valueNotFound`.
    EXPECT_EQ(decodingErrorOf<std::vector<std::string>>(R"(["a",null])").kind(), DecodingError::Kind::valueNotFound);
}

}  // namespace
}  // namespace tavo
