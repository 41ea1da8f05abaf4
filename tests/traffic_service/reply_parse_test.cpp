// Reply texts parse into what the library's own ordered parse gives: members in reply order, a repeated
// key in its first place with its last value, and the library's errors for texts that are no JSON.
#include "traffic_service/rt_client.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace {

using ozk::Json;

// What a parse gives: the value as text, or the error's text.
template <class Parse> std::string lf_outcome(Parse parse) {
    try {
        return parse().dump();
    } catch (const Json::exception &error) {
        return error.what();
    }
}

TEST(ReplyParse, KeepsTheRepliesMemberOrderAndValues) {
    // Keys that run against sorted order, enough of them that a search per insert would show.
    std::string many = R"({"status":200,"data":{)";
    for (int k = 3000; k > 0; --k)
        many += fmt::format(R"("{:06x}":["{:06x}",{}.5,{},{}]{})", k, k, k, -k, k, k > 1 ? "," : "");
    many += "}}";
    const std::string cases[] = {
        many,
        R"({"status":200,"rrl":1500,"data":{"4840e4":[1,-2,3.5,"a",null,true,false],"4840e1":[],"4840e3":{}}})",
        R"({"data":{"buffer_4":{"b":[{"y":{}},{"x":[{}]}],"a":{"q":[]}},"buffer_3":null},"status":200})",
        R"({"b":1,"a":{"d":2,"c":3,"d":4},"b":[5],"e":{}})",
        // Objects one after another and inside one another with the same keys: each keeps its own.
        R"({"w":{"a":1,"b":2,"a":5},"x":{"b":3,"a":[{"a":0,"b":1}],"b":4},"y":{"a":1},"w":{"b":6}})",
        R"([18446744073709551615,-9223372036854775808,1.0,0,"\"[{\u00e9"])",
        " \"text\" ",
        "17",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(gf_parseReply(text).dump(), Json::parse(text).dump());
    }
    EXPECT_EQ(gf_parseReply(R"({"b":1,"a":2,"b":3})").dump(), R"({"b":3,"a":2})");
}

TEST(ReplyParse, RefusesWhatIsNoJsonOrNestedTooDeep) {
    const std::string deepest = std::string(rtReplyMaxDepth, '[') + std::string(rtReplyMaxDepth, ']');
    EXPECT_EQ(gf_parseReply(deepest).dump(), Json::parse(deepest).dump());
    for (const std::string text : {"", "{", R"({"a":1} x)", R"({"a" 1})", "[1e400]", R"({"a":"b)"}) {
        SCOPED_TRACE(text);
        const std::string expected = lf_outcome([&] { return Json::parse(text); });
        EXPECT_TRUE(expected.starts_with("[json.exception.")) << expected;
        EXPECT_EQ(lf_outcome([&] { return gf_parseReply(text); }), expected);
    }
    const std::string tooDeep = "{\"a\":" + deepest + "}";
    EXPECT_THROW((void)gf_parseReply(tooDeep), std::invalid_argument);
}

} // namespace
