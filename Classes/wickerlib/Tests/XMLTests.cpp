/*
 * Checks the parsing of XML text into a tree of nodes, the reading of attributes as numbers, and
 * the Base64 coder. A helper feeds a string to a new document, and the tests then walk the tree
 * from its root. Broken or oversized input must end in a partial tree or none, with bounded depth,
 * element count and memory. The Base64 tests fix how padding, foreign characters and leftover bits
 * are treated.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cfloat>
#include <random>
#include <string>
#include "Classes/wickerlib/core/WLAssert.h"
#include "Classes/wickerlib/net/Base64.h"
#include "Classes/wickerlib/support/XMLDocument.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// Holds the document while a test uses its nodes, which are handed out as plain pointers.
struct Parsed
{
    WLRef<XMLDocument> document;
    XMLNode* root() const { return document->root(); }
};

// Does not report failure itself: callers look at the root, the last assertion or the parser's
// error.
Parsed Parse(const std::string& text)
{
    Parsed p;
    p.document = WLRef<XMLDocument>::adopt(new XMLDocument());
    p.document->init();
    p.document->parseData(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return p;
}

std::string Decode(const std::string& text)
{
    const std::vector<uint8_t> bytes = Base64DecodeText(text);
    return std::string(bytes.begin(), bytes.end());
}

// Follows the first child at each level, which is the full depth for a chain of single children.
// It loops instead of recursing, so a deep tree costs no stack. A null root gives 0.
int Depth(XMLNode* node)
{
    int depth = 0;
    while (node != nullptr)
    {
        ++depth;
        node = node->childs ? static_cast<XMLNode*>(node->childs->objectAtIndex(0)) : nullptr;
    }
    return depth;
}
} // namespace

TEST(WickerlibXML, MixedTextJoinsAndRecursiveSearchGoesDepthFirst)
{
    Parsed p = Parse("<r>one <b>inner</b>two<c><x id=\"1\"/></c><x id=\"2\"/></r>");
    ASSERT_NE(p.root(), nullptr);
    // The text on both sides of the child is joined with its blank kept, and the child's own text
    // stays out.
    EXPECT_EQ(p.root()->data, "one two");
    EXPECT_EQ(p.root()->findChildWithTagName("b", false)->data, "inner");
    XMLNode* x = p.root()->findChildWithTagName("x", true);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->intAttr("id"), 1); // the grandchild, before the later child
    // Without recursion only direct children are looked at, so the x inside c is passed over.
    EXPECT_EQ(p.root()->findChildWithTagName("x", false)->intAttr("id"), 2);
    EXPECT_EQ(x->parent->name, "c");
    EXPECT_FALSE(x->hasData);
    EXPECT_EQ(p.root()->findChildWithTagName("none", true), nullptr);
}

TEST(WickerlibXML, AttributesReadAsSaturatedNumbers)
{
    Parsed p = Parse("<a id=\"99999999999\" neg=\"-99999999999\" lead=\"  -42abc\" none=\"x\" "
                     "big=\"1e60\" w=\" 2.5kg\"/>");
    XMLNode* a = p.root();
    // Values outside the 32-bit range stop at its ends instead of wrapping around.
    EXPECT_EQ(a->intAttr("id"), INT32_MAX);
    EXPECT_EQ(a->intAttr("neg"), INT32_MIN);
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(a->intAttr("lead"), -42);
    EXPECT_EQ(a->intAttr("none"), 0);
    EXPECT_EQ(a->intAttr("absent"), 0);
    // 1e60 is far above the largest float, about 3.4e38, and stops there instead of becoming
    // infinite.
    EXPECT_EQ(a->floatAttr("big"), FLT_MAX);
    EXPECT_EQ(a->floatAttr("w"), 2.5f);
    EXPECT_EQ(*a->stringAttr("none"), "x");
    // Taken after the numeric reads, so only the report for the missing string attribute is
    // counted.
    const size_t checks = ReportedAssertionCount();
    EXPECT_EQ(a->stringAttr("absent"), nullptr);
    EXPECT_EQ(ReportedAssertionCount(), checks + 1);
}

TEST(WickerlibXML, HostileDocumentsGiveAtMostAPartialTree)
{
    const std::string folder = MakeTestFolder();
    {
        Parsed p = Parse("<a><b>text</b><c>cut");
        ASSERT_NE(p.root(), nullptr);
        // The input ends inside c, yet the elements read so far and their text are kept beside the
        // error.
        EXPECT_EQ(p.root()->findChildWithTagName("c", false)->data, "cut");
        EXPECT_STREQ(LastReportedAssertion(), "XML parse error");
    }
    {
        // An external entity naming a local file is never read.
        Parsed p = Parse("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>");
        // Both outcomes are accepted, no tree or a tree without the file's contents.
        if (p.root() != nullptr)
        {
            EXPECT_EQ(p.root()->data.find("root:"), std::string::npos);
        }
    }
    {
        std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"lollollollollollollollollollol\">";
        // Each entity names the one before it ten times, so e9 would expand to 10^9 copies of e0.
        for (int i = 1; i < 10; ++i)
        {
            std::string refs;
            for (int k = 0; k < 10; ++k)
                refs += "&e" + std::to_string(i - 1) + ";";
            bomb += "<!ENTITY e" + std::to_string(i) + " \"" + refs + "\">";
        }
        bomb += "]><a>&e9;</a>";
        Parsed p = Parse(bomb);
        if (p.root() != nullptr)
        {
            EXPECT_LT(p.root()->data.size(), size_t(64) << 20);
        }
    }
    {
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += "<n>";
        Parsed p = Parse(deep);
        // The elements are nested 100000 deep and not closed, and the tree must stop at the depth
        // limit.
        EXPECT_EQ(Depth(p.root()), GetXMLMaxDepth());
    }
    {
        const std::string huge = "<a v=\"" + std::string(10 << 20, 'v') + "\" id=\"99999999999\"/>";
        Parsed p = Parse(huge);
        ASSERT_NE(p.root(), nullptr);
        // An attribute value of 10 MB arrives whole, and the attribute after it is still read.
        EXPECT_EQ(p.root()->stringAttr("v")->size(), size_t(10 << 20));
        EXPECT_EQ(p.root()->intAttr("id"), INT32_MAX);
    }
    {
        Parsed p = Parse("");
        EXPECT_EQ(p.root(), nullptr);
    }
}

// A reply of tiny elements or attributes builds a tree of at most
// kMaxXMLElements of each, and is a parse error past them: 7 million
// "<a/>" (28 MB) cost less than three times their bytes, where the tree of
// all of them took 1.6 GB.
TEST(WickerlibXML, ElementsAndAttributesAreCounted)
{
    auto elements = [](size_t count) {
        std::string reply = "<r>";
        // Each element takes 4 bytes and the root's two tags 7, so the string does not have to
        // grow while it is built.
        reply.reserve(count * 4 + 8);
        for (size_t i = 0; i < count; ++i)
            reply += "<a/>";
        return reply + "</r>";
    };
    auto attributes = [](size_t count) {
        std::string reply = "<r ";
        // The names are numbered because XML forbids the same attribute twice in one element,
        // which would be an error of its own.
        for (size_t i = 0; i < count; ++i)
            reply += "a" + std::to_string(i) + "='' ";
        return reply + "/>";
    };
    // The root counts as an element too, so the largest accepted reply has one child fewer than
    // the limit. Attributes may reach the limit itself and fail at one more.
    const struct
    {
        std::string reply;
        int children; // -1: refused
    } cases[] = {
        {elements(size_t(kMaxXMLElements) - 1), kMaxXMLElements - 1},
        {elements(7000000), -1},
        {attributes(size_t(kMaxXMLElements)), 0},
        {attributes(size_t(kMaxXMLElements) + 1), -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reply.size());
        // The document is created and destroyed inside the measured call, so the peak covers the
        // whole tree.
        const size_t growth = imagefixture::PeakResidentGrowth([&] {
            Parsed p = Parse(c.reply);
            const std::string& error = p.document->nsparser()->parserError();
            EXPECT_EQ(error.empty(), c.children >= 0) << error;
            if (c.children >= 0)
            {
                ASSERT_NE(p.root(), nullptr);
                // An element without children has a null list, which is counted as 0.
                EXPECT_EQ(p.root()->childs ? p.root()->childs->count() : 0, c.children);
            }
        });
        if (c.children < 0)
        {
            RecordProperty("peak_growth_" + std::to_string(c.reply.size()), std::to_string(growth));
            // Where the measured memory is not the program's own, only the parse results are
            // checked.
            if (imagefixture::kResidentMemoryIsTheProgramsOwn)
            {
                EXPECT_LT(growth, 3 * c.reply.size());
            }
        }
    }
}

TEST(WickerlibBase64, PaddingAndSkipping)
{
    // Each character gives 6 bits. In TWFuT= the last T is 19, and 19 * 4 = 76 is the byte 0x4c.
    // In TWFuTR== the pair 19 and 17 gives 76 + 1 = 77, an M, and the low four bits of 17 are
    // dropped.
    struct Case
    {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TW\r\nF u\t", "Man"},   // line breaks and blanks are skipped
        {"TWE=", "Ma"},           // one pad: two bytes
        {"TQ==", "M"},            // two pads: one byte
        {"TWFuTR==", "ManM"},     // leftover bits of the last value are not looked at
        {"TWFuTWH=", "ManMa"},
        {"TWFuTQ==TWFu", "ManM"}, // a group after an earlier pad is ignored
        {"TWFuTW", "Man"},        // values pending without a pad are dropped
        {"TWFuT=", "Man\x4c"},    // a single pending value gives one byte
        {"=TWFu", ""},
        {"", ""},
        {"*&^%", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), std::string(c.bytes)) << c.text;
    // A null pointer gives an empty result even with a length above zero.
    EXPECT_TRUE(Base64DecodeText(nullptr, 5).empty());
    const uint8_t man[] = {'M', 'a'};
    EXPECT_EQ(Base64EncodeData(man, 2), "TWE=");
    EXPECT_EQ(Base64EncodeData(man, 1), "TQ==");
}

TEST(WickerlibBase64, RandomBytesRoundTrip)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(76);
    // Steps of 7 pass through all three remainders by 3, so groups with no pad, one pad and two
    // pads all occur.
    for (size_t length = 0; length < 200; length += 7)
    {
        std::vector<uint8_t> bytes(length);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        const std::string text = Base64EncodeData(bytes.data(), bytes.size());
        // Every started group of three bytes takes four characters: 7 bytes give 4 * (9 / 3) = 12.
        EXPECT_EQ(text.size(), 4 * ((length + 2) / 3));
        EXPECT_EQ(Base64DecodeText(text), bytes);
    }
}
