/*
 * Covers the XML helpers built on pugixml: typed attribute reads, parameter nodes, saving, and the
 * meta block that names author, version and date. The attribute and parameter tests work in
 * memory, while the XmlFiles tests save, load and read back the log in a working folder of their
 * own. Meta values travel through process-wide variables, so those tests set them to known values
 * before reading.
 */
#include "core/errors.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/xml.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = std::filesystem;

using ozk::test::logFileText;
using ozk::test::readFileText;

// A parse error is reported but does not stop the test. Nodes are only handles into the document,
// so callers must keep the returned object alive while they use them.
pugi::xml_document lf_parse(const char *text) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text)) << text;
    return doc;
}

TEST(XmlAttributes, ReadsBoolDoubleAndText) {
    const pugi::xml_document doc =
        lf_parse(R"(<a t1="true" t2="Yes" t3="1" t4="y" f1="false" f2="no" f3="0" f4="" f5="2" d1="12.5" )"
                 R"(d2="  3.7ft" d3="abc" s=""/>)");
    const pugi::xml_node a = doc.child("a");
    // Words and their short forms count as true, with a capital or without.
    for (const char *name : {"t1", "t2", "t3", "t4"})
        EXPECT_TRUE(gf_getAttrBool(a, name)) << name;
    // Besides the plain negatives, an empty value, the number 2 and a missing attribute all read
    // as false.
    for (const char *name : {"f1", "f2", "f3", "f4", "f5", "missing"})
        EXPECT_FALSE(gf_getAttrBool(a, name)) << name;
    EXPECT_DOUBLE_EQ(gf_getAttrDouble(a, "d1"), 12.5);
    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number, so "  3.7ft" gives 3.7 and "abc" gives 0.
    EXPECT_DOUBLE_EQ(gf_getAttrDouble(a, "d2"), 3.7);
    EXPECT_DOUBLE_EQ(gf_getAttrDouble(a, "d3"), 0.0);
    EXPECT_DOUBLE_EQ(gf_getAttrDouble(a, "missing"), 0.0);
    EXPECT_EQ(gf_getAttrString(a, "s"), "");
    EXPECT_EQ(gf_getAttrString(a, "missing"), "");
    EXPECT_EQ(gf_getAttrString(a, "D1"), "") << "names are compared with case";
    // A null node behaves like a missing attribute, so callers may pass on the result of a failed
    // search.
    EXPECT_EQ(gf_getAttrString(pugi::xml_node(), "s"), "");
    EXPECT_FALSE(gf_getAttrBool(pugi::xml_node(), "t1"));
}

TEST(XmlParameters, AppendsFindsAndRefusesNodesWithoutChildren) {
    EXPECT_EQ(gf_parameterXPath("MAX_LIVE"), "/parameters/parameter[@name='MAX_LIVE']");

    pugi::xml_document doc;
    pugi::xml_node parameters = doc.append_child("parameters");
    EXPECT_TRUE(gf_addXmlIntParameter(parameters, "N", -5));
    EXPECT_TRUE(gf_addXmlBoolParameter(parameters, "B", false));
    EXPECT_TRUE(gf_addXmlParameter(parameters, "S", "C:\\a b"));
    std::ostringstream out;
    // Raw format without a declaration leaves no whitespace, so the text can be compared exactly.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(out.str(), R"(<parameters><parameter name="N" value="-5"/><parameter name="B" value="false"/>)"
                         R"(<parameter name="S" value="C:\a b"/></parameters>)");
    EXPECT_EQ(gf_getAttrString(doc.select_node(gf_parameterXPath("S").c_str()).node(), "value"), "C:\\a b");

    // Two kinds of node cannot take a child: the null handle and a text node. Both calls report
    // false instead of dropping the parameter silently.
    EXPECT_FALSE(gf_addXmlParameter(pugi::xml_node(), "K", "v"));
    pugi::xml_node text = parameters.append_child(pugi::node_pcdata);
    EXPECT_FALSE(gf_addXmlBoolParameter(text, "K", true));
    EXPECT_TRUE(gf_addXmlParameter(doc, "top", "v")) << "a document takes a parameter as a top-level element";
}

// Runs in a fresh working folder with its own log, so a test can read the lines it caused.
class XmlFiles : public ::testing::Test {
protected:
    ozk::test::WorkFolder folder_;
};

TEST_F(XmlFiles, SaveWritesDeclarationTabsAndLogsBothOutcomes) {
    pugi::xml_document doc;
    gf_addXmlIntParameter(doc.append_child("parameters"), "MAX_LIVE", 300);
    ASSERT_TRUE(gf_saveXmlDocument(doc, "out.xml"));
    EXPECT_EQ(
        readFileText("out.xml"),
        "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"MAX_LIVE\" value=\"300\" />\n</parameters>\n");
    // The folder does not exist, and saving must fail without making it.
    EXPECT_FALSE(gf_saveXmlDocument(doc, "missing/out.xml"));

    const std::string log = logFileText();
    EXPECT_NE(log.find("\"out.xml\" saved\r\n"), std::string::npos);
    EXPECT_NE(log.find("could not save to \"missing/out.xml\"\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("missing"));
    // Only out.xml and .txt files such as the log may remain, so a temporary file of either save
    // would fail here.
    for (const auto &entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().extension(), entry.path().filename() == "out.xml" ? ".xml" : ".txt")
            << "no temporary file is left: " << entry.path();
}

TEST_F(XmlFiles, MetaBlockRoundTripsAsFirstTopLevelElement) {
    pugi::xml_document doc;
    ASSERT_TRUE(gf_writeMetaInfo(doc));
    doc.append_child("liveries");
    ASSERT_TRUE(gf_saveXmlDocument(doc, "data.xml"));
    EXPECT_EQ(std::string(doc.first_child().name()), "meta");
    std::vector<std::string> items;
    for (pugi::xml_node info : doc.child("meta").children("info"))
        items.push_back(gf_getAttrString(info, "name"));
    // The order in the file is fixed as well as the names.
    EXPECT_EQ(items, (std::vector<std::string>{"author", "version", "date", "copyright"}));
    EXPECT_FALSE(gf_getAttrString(doc.select_node("/meta/info[@name='copyright']").node(), "value").empty());

    // Emptied first, so the values checked below can only come from the file.
    metaAuthor.set("");
    metaDate.set("");
    metaVersion.set("");
    pugi::xml_document read;
    ASSERT_TRUE(read.load_file("data.xml"));
    EXPECT_TRUE(gf_readMetaInfo(read));
    EXPECT_EQ(metaAuthor.get(), "VLMR_P3D");
    EXPECT_EQ(metaVersion.get(), programVersion.toString());
    EXPECT_EQ(metaDate.get(), gf_utcDateText());
    EXPECT_EQ(logFileText().find("meta data incorrect?"), std::string::npos);
}

TEST_F(XmlFiles, IncompleteOrNestedMetaBlockIsReported) {
    metaVersion.set("1.2.3");
    // The date is missing but the version is present. The version variable still keeps 1.2.3,
    // which shows that the date is read before the version, whatever the order in the file.
    const pugi::xml_document noDate = lf_parse(R"(<meta><info name="author" value="VLMR_P3D"/>)"
                                               R"(<info name="version" value="8.8.0"/></meta><data/>)");
    EXPECT_FALSE(gf_readMetaInfo(noDate));
    EXPECT_EQ(metaAuthor.get(), "VLMR_P3D");
    EXPECT_EQ(metaDate.get(), "");
    EXPECT_EQ(metaVersion.get(), "1.2.3") << "reading stops at the first missing item";
    EXPECT_NE(logFileText().find("===> meta data incorrect?\r\n"), std::string::npos);

    // All three items are there, but the block lies below another element, so it is not found. The
    // author is emptied and does not keep the value from the read above.
    const pugi::xml_document nested = lf_parse(R"(<data><meta><info name="author" value="VLMR_P3D"/>)"
                                               R"(<info name="date" value="Mar 05, 2025"/>)"
                                               R"(<info name="version" value="8.8.0"/></meta></data>)");
    EXPECT_FALSE(gf_readMetaInfo(nested));
    EXPECT_EQ(metaAuthor.get(), "");
}

} // namespace
