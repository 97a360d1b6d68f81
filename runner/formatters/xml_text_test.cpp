#include "runner/formatters/xml_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "runner/formatters/document_checks_test_support.h"

namespace runner {
namespace {

using namespace std::string_literals;

constexpr const char* fffd = "\xEF\xBF\xBD";

TEST(XmlSafeText, ReplacesWhatXmlCannotCarry) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"\x1b[0m", fffd + "[0m"s},
      {"a\0b"s, "a"s + fffd + "b"},
      {"\x01\x08\x0b\x0c\x0e\x1f", std::string() + fffd + fffd + fffd + fffd + fffd + fffd},
      {"\x7f\xC2\x80", "\x7f\xC2\x80"},                          // allowed by XML 1.0, if discouraged
      {"\xFF\xC3(", fffd + ""s + fffd + "("},                    // invalid UTF-8
      {"\xEF\xBF\xBE|\xEF\xBF\xBF", fffd + "|"s + fffd},         // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD\xEF\xBF\xBC", "\xEF\xBF\xBD\xEF\xBF\xBC"},  // U+FFFD, U+FFFC stay
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_safe_text(c.bytes), c.text) << c.bytes;
}

TEST(XmlAttributeValue, EscapesMarkupAndKeepsOneLine) {
  const struct {
    std::string bytes;
    std::string value;
  } cases[] = {
      {"golden_setup", "golden_setup"},
      {"net::tcp", "net::tcp"},
      {"it's fine", "it's fine"},
      {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
      {"one\ntwo\tthree", "one&#xA;two&#x9;three"},
      {"&amp;", "&amp;amp;"},
      {"\x1b!", fffd + "!"s},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_attribute_value(c.bytes), c.value) << c.bytes;
}

TEST(CdataWrap, SplitsSectionsAsRequired) {
  const struct {
    std::string text;
    std::string wrapped;
  } cases[] = {
      {"", "<![CDATA[]]>"},
      {"plain", "<![CDATA[plain]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"x\ny", "<![CDATA[x]]>&#xA;<![CDATA[y]]>"},
      // The enclosing makes the empty sections at the ends; only inner ones are dropped.
      {"x\n", "<![CDATA[x]]>&#xA;<![CDATA[]]>"},
      {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"<?xml", "<![CDATA[<]]><![CDATA[?xml]]>"},
      {"]]>\n<?", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?]]>"},
      {"a\r\nb", "<![CDATA[a\r]]>&#xA;<![CDATA[b]]>"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
  };
  for (const auto& c : cases) EXPECT_EQ(cdata_wrap(c.text), c.wrapped) << c.text;
}

// An XML reader gets the text back from the wrapped form; the one exception is a literal
// "<![CDATA[" right before a line feed, which the empty-section removal swallows.
TEST(CdataWrap, ReadsBackThroughAnXmlReader) {
  SKIP_WITHOUT_XML_READER();
  const std::string texts[] = {
      "a]]>b",
      "x\ny\n",
      "\n\nlead and trail\n\n",
      "<?xml version=\"1.0\"?>\n]]]]>>",
      "<![CDATA[ inside ]]>",
      "]",
      "]]",
      "tail]",
      "<",
      "<?",
      "?>",
      "\r\n\r\n",
  };
  for (const std::string& text : texts) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><out>x" + cdata_wrap(text) + "x</out>\n";
    ASSERT_EQ(testing::xml_problems(document), "") << document;
    std::string expected = "x" + text + "x";
    // Line feeds leave the sections as references, so a carriage return is alone there, and
    // a reader turns a lone one into a line feed.
    std::replace(expected.begin(), expected.end(), '\r', '\n');
    EXPECT_EQ(testing::xml_xpath_string(document, "/out"), expected) << document;
  }

  const std::string swallowed = "<?xml version=\"1.0\"?><out>" + cdata_wrap("<![CDATA[\nz") + "</out>";
  EXPECT_EQ(testing::xml_problems(swallowed), "");
}

}  // namespace
}  // namespace runner
