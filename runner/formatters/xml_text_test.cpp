#include "runner/formatters/xml_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/document_checks.h"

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
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      // A carriage return leaves the sections as a line feed does.
      {"a\r\nb", "<![CDATA[a]]>&#xD;&#xA;<![CDATA[b]]>"},
      {"a\rb", "<![CDATA[a]]>&#xD;<![CDATA[b]]>"},
      {"\r", "<![CDATA[]]>&#xD;<![CDATA[]]>"},
      {"\n\r\r\n", "<![CDATA[]]>&#xA;&#xD;&#xD;&#xA;<![CDATA[]]>"},
      {"]]\r>", "<![CDATA[]]]]>&#xD;<![CDATA[>]]>"},
      // Text that looks like a section's markup is text: only the wrapper's own empty sections go.
      {"<![CDATA[\nz", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[z]]>"},
      {"<![CDATA[]]>", "<![CDATA[<![CDATA[]]]]><![CDATA[>]]>"},
  };
  for (const auto& c : cases) EXPECT_EQ(cdata_wrap(c.text), c.wrapped) << c.text;
}

std::string document_of(const std::vector<std::string>& texts) {
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><doc>";
  for (const std::string& text : texts) document += "<out>x" + cdata_wrap(text) + "x</out>";
  return document + "</doc>\n";
}

// An XML reader gets every text back as it was, line ends and section markup included.
TEST(CdataWrap, ReadsBackThroughAnXmlReader) {
  SKIP_WITHOUT_XML_READER();
  const std::vector<std::string> texts = {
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
      "\rlone at the start and end\r",
      "a\rb\r\nc\n\rd",
      "<![CDATA[\n",
      "<![CDATA[\nz",
      "<![CDATA[\r\n]]>\r<![CDATA[]]>",
      "progress 10%\rprogress 100%\r\n",
  };
  const std::string document = document_of(texts);
  ASSERT_EQ(testing::xml_problems(document), "") << document;
  EXPECT_EQ(std::count(document.begin(), document.end(), '\n'), 1) << document;
  const auto read_back = testing::xml_element_texts(document, "out");
  ASSERT_EQ(read_back.size(), texts.size()) << ::testing::PrintToString(read_back);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(read_back[i], "x" + texts[i] + "x") << ::testing::PrintToString(texts[i]);
    // a second reader, libxml2's
    EXPECT_EQ(testing::xml_xpath_string(document, "/doc/out[" + std::to_string(i + 1) + "]"),
              "x" + texts[i] + "x")
        << ::testing::PrintToString(texts[i]);
  }
}

// The wrapping as it was before carriage returns and section markup in the text were mended:
// four replacements in turn, then the enclosing section.
std::string staged_cdata_wrap(std::string_view text) {
  const auto replace_all = [](std::string_view in, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = in.find(from); at != std::string_view::npos; at = in.find(from, start)) {
      out.append(in.substr(start, at - start)).append(to);
      start = at + from.size();
    }
    return out.append(in.substr(start));
  };
  std::string wrapped = replace_all(text, "]]>", "]]]]><![CDATA[>");
  wrapped = replace_all(wrapped, "<?", "<]]><![CDATA[?");
  wrapped = replace_all(wrapped, "\n", "]]>&#xA;<![CDATA[");
  wrapped = replace_all(wrapped, "<![CDATA[]]>", "");
  return "<![CDATA[" + wrapped + "]]>";
}

// Every text of up to three pieces that meet at section boundaries: those without a carriage
// return and without "<![CDATA[" are wrapped byte for byte as before, and all read back.
TEST(CdataWrap, KeepsEarlierBytesAndReadsBackForEveryCombination) {
  const std::string pieces[] = {"a",  "]",  "]]", "]]>",  ">",         "<", "?",    "<?",
                                "<!", "\n", "\r", "\r\n", "<![CDATA[", "[", "CDATA"};
  std::vector<std::string> texts{""};
  for (std::size_t begin = 0, length = 1; length <= 3; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i)
      for (const std::string& piece : pieces) texts.push_back(texts[i] + piece);
    begin = end;
  }
  std::size_t unchanged = 0;
  for (const std::string& text : texts) {
    if (text.find('\r') != std::string::npos || text.find("<![CDATA[") != std::string::npos) continue;
    ++unchanged;
    EXPECT_EQ(cdata_wrap(text), staged_cdata_wrap(text)) << ::testing::PrintToString(text);
  }
  EXPECT_GT(unchanged, 1000u);

  const auto read_back = testing::xml_element_texts(document_of(texts), "out");
  ASSERT_EQ(read_back.size(), texts.size()) << (read_back.empty() ? std::string() : read_back.front());
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(read_back[i], "x" + texts[i] + "x") << ::testing::PrintToString(texts[i]);
}

}  // namespace
}  // namespace runner
