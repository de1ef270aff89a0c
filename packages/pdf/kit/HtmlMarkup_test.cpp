// The HTML subset turned into layout markup: the elements kept, the text escaped and the markup
// well-formed whatever the input.
#include "packages/pdf/kit/HtmlMarkup.h"

#include <gtest/gtest.h>

namespace ql::pdfpack::kit {
namespace {

// Runs HtmlToMarkup on a table of inputs and compares the whole output, so a stray space or line
// break fails a case as surely as a wrong tag. Besides the plain elements, the table holds broken
// input: unclosed and crossed tags, a close tag with nothing open, an unknown entity and a bad
// colour. Sizes are expected in 1024ths of a point: font size 5 is 18 points, hence 18432, and an
// h1 of 24 points gives 24576.
TEST(HtmlMarkup, ElementsEntitiesAndWhitespace) {
  struct Case {
    const char16_t* html;
    const char* markup;
  } cases[] = {
      {u"<b>Draft</b> 1", "<b>Draft</b> 1"},
      {u"<STRONG>a</STRONG><em>b</em><u>c</u><strike>d</strike>", "<b>a</b><i>b</i><u>c</u><s>d</s>"},
      {u"x<sub>2</sub> y<sup>3</sup> <code>z</code>", "x<sub>2</sub> y<sup>3</sup> <tt>z</tt>"},
      {u"one<br>two<br/>three", "one\ntwo\nthree"},
      {u"<p>first</p><p>second</p>", "first\nsecond"},
      {u"  many   \r\n spaces\t here ", "many spaces here"},
      {u"<pre>a  b\nc</pre>", "<tt>a  b\nc</tt>"},
      {u"caf&eacute; &amp; &lt;tag&gt; &#65;&#x42; &nbsp;x &bogus; & a",
       "caf\xC3\xA9 &amp; &lt;tag&gt; AB  x &amp;bogus; &amp; a"},
      {u"<font color=\"red\" size=\"5\" face='Serif'>big</font>",
       "<span foreground=\"red\" font_family=\"Serif\" size=\"18432\">big</span>"},
      {u"<span style=\"color:#00f; font-weight:bold; font-size:20pt\">s</span>",
       "<span foreground=\"#00f\" weight=\"bold\" size=\"20480\">s</span>"},
      {u"<font color=\"javascript:x\" face='a\"b'>q</font>", "<span font_family=\"a&quot;b\">q</span>"},
      {u"<html><head><title>T</title><style>p{}</style></head><body>text</body></html>", "text"},
      {u"<h1>Head</h1>body", "<span weight=\"bold\" size=\"24576\">Head</span>\nbody"},
      {u"<ul><li>a</li><li>b</li></ul>", "\xE2\x80\xA2 a\n\xE2\x80\xA2 b"},
      {u"<!-- note --><b>x", "<b>x</b>"},
      {u"<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
      {u"</b>a < b > c", "a &lt; b &gt; c"},
      {u"<unknown attr=1>kept</unknown>", "kept"},
  };
  for (const Case& c : cases) {
    // Names the input in a failure message, since the cases share one assertion.
    SCOPED_TRACE(ToUtf8(c.html));
    EXPECT_EQ(HtmlToMarkup(c.html), c.markup);
  }
}

}  // namespace
}  // namespace ql::pdfpack::kit
