<?xml version="1.0" encoding="UTF-8"?>
<!--
  What the two log pages share: the parameters, the page frame (heading, summary, search, the
  colours of both themes), times, status classes and message lines. The including stylesheet
  supplies the template named "body" that lays out the targets.

  Parameters are "1" or "0" unless said otherwise:
    ErrorsOnly             show failed actions only (and what leads to them)
    IncludeOutput          show the messages of actions
    IncludeActionRunTime, IncludeActionStartTime, IncludeActionEndTime, IncludeActionType
                           show those columns of actions
    IncludeHeading         show the project's heading
    IncludeSummary         show the counts of actions, errors and warnings
    LineNumbers            number the message lines
    IncludeSearch          offer a search box that filters actions and messages
    Theme                  "Dark" or "Light"
    Title                  a text that replaces the project name in the heading
    ExpandAll              (tree page) open every target and action
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:param name="ErrorsOnly" select="'0'"/>
  <xsl:param name="IncludeOutput" select="'1'"/>
  <xsl:param name="IncludeActionRunTime" select="'1'"/>
  <xsl:param name="IncludeActionStartTime" select="'1'"/>
  <xsl:param name="IncludeActionEndTime" select="'1'"/>
  <xsl:param name="IncludeActionType" select="'1'"/>
  <xsl:param name="IncludeHeading" select="'1'"/>
  <xsl:param name="IncludeSummary" select="'1'"/>
  <xsl:param name="LineNumbers" select="'1'"/>
  <xsl:param name="IncludeSearch" select="'1'"/>
  <xsl:param name="Theme" select="'Light'"/>
  <xsl:param name="Title" select="''"/>
  <xsl:param name="ExpandAll" select="'0'"/>

  <xsl:variable name="LF" select="'&#10;'"/>
  <xsl:variable name="root" select="/*[1]"/>
  <xsl:variable name="pageTitle">
    <xsl:choose>
      <xsl:when test="string($Title) != ''"><xsl:value-of select="$Title"/></xsl:when>
      <xsl:when test="string($root/@projectname) != ''"><xsl:value-of select="$root/@projectname"/></xsl:when>
      <xsl:otherwise>Build log</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>

  <!-- Whether an action or target is shown under ErrorsOnly: it failed or something inside did. -->
  <xsl:template name="is-shown">
    <xsl:param name="node" select="."/>
    <xsl:choose>
      <xsl:when test="$ErrorsOnly != '1'">1</xsl:when>
      <xsl:when test="$node/@status = 6 or $node/@status = 7 or $node/@childerrors = 1">1</xsl:when>
      <xsl:when test="$node/descendant::action[@status = 6 or @status = 7]">1</xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- "yyyymmddhhnnss" as "yyyy-mm-dd hh:nn:ss". -->
  <xsl:template name="stamp">
    <xsl:param name="value"/>
    <xsl:if test="string-length($value) = 14">
      <xsl:value-of select="concat(substring($value, 1, 4), '-', substring($value, 5, 2), '-', substring($value, 7, 2),
                            ' ', substring($value, 9, 2), ':', substring($value, 11, 2), ':', substring($value, 13, 2))"/>
    </xsl:if>
  </xsl:template>

  <!-- A time span written as a stamp past 1899-12-30, as "hh:nn:ss" with the days in front. -->
  <xsl:template name="span">
    <xsl:param name="value"/>
    <xsl:if test="string-length($value) = 14">
      <xsl:variable name="days" select="number(substring($value, 7, 2)) - 30"/>
      <xsl:if test="substring($value, 1, 6) = '189912' and $days &gt; 0">
        <xsl:value-of select="concat($days, 'd ')"/>
      </xsl:if>
      <xsl:if test="substring($value, 1, 6) != '189912'">&gt;1d </xsl:if>
      <xsl:value-of select="concat(substring($value, 9, 2), ':', substring($value, 11, 2), ':', substring($value, 13, 2))"/>
    </xsl:if>
  </xsl:template>

  <xsl:template name="status-class">
    <xsl:param name="status" select="@status"/>
    <xsl:choose>
      <xsl:when test="$status = 6">st-error</xsl:when>
      <xsl:when test="$status = 7">st-ignored</xsl:when>
      <xsl:when test="$status = 3">st-running</xsl:when>
      <xsl:when test="$status = 4 or $status = 9">st-skipped</xsl:when>
      <xsl:otherwise>st-ok</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="tag-class">
    <xsl:param name="status" select="@status"/>
    <xsl:choose>
      <xsl:when test="$status = 1">tag-success</xsl:when>
      <xsl:when test="$status = 2">tag-warning</xsl:when>
      <xsl:when test="$status = 3">tag-error</xsl:when>
      <xsl:when test="$status = 4">tag-debug</xsl:when>
      <xsl:otherwise>tag-info</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The lines of a text, one element each. The text is halved at each step, so that the
       recursion stays shallow however many lines one message holds; `tail` belongs to the end of
       the last line. -->
  <xsl:template name="lines">
    <xsl:param name="text"/>
    <xsl:param name="tail" select="''"/>
    <xsl:param name="class"/>
    <xsl:choose>
      <xsl:when test="not(contains($text, $LF))">
        <span class="line {$class}"><xsl:value-of select="translate(concat($text, $tail), '&#13;', '')"/></span>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="half" select="floor(string-length($text) div 2)"/>
        <xsl:variable name="front" select="substring($text, 1, $half)"/>
        <xsl:variable name="back" select="substring($text, $half + 1)"/>
        <xsl:choose>
          <xsl:when test="contains($back, $LF)">
            <xsl:call-template name="lines">
              <xsl:with-param name="text" select="concat($front, substring-before($back, $LF))"/>
              <xsl:with-param name="class" select="$class"/>
            </xsl:call-template>
            <xsl:call-template name="lines">
              <xsl:with-param name="text" select="substring-after($back, $LF)"/>
              <xsl:with-param name="tail" select="$tail"/>
              <xsl:with-param name="class" select="$class"/>
            </xsl:call-template>
          </xsl:when>
          <xsl:otherwise>
            <xsl:call-template name="lines">
              <xsl:with-param name="text" select="$front"/>
              <xsl:with-param name="tail" select="concat($back, $tail)"/>
              <xsl:with-param name="class" select="$class"/>
            </xsl:call-template>
          </xsl:otherwise>
        </xsl:choose>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Messages and message groups of an action, in their order. -->
  <xsl:template match="message" mode="output">
    <xsl:variable name="tag"><xsl:call-template name="tag-class"/></xsl:variable>
    <div class="msg {$tag}" title="{@statusText}">
      <xsl:call-template name="lines">
        <xsl:with-param name="text" select="string(.)"/>
        <xsl:with-param name="class" select="$tag"/>
      </xsl:call-template>
    </div>
  </xsl:template>

  <xsl:template match="messagegroup" mode="output">
    <xsl:variable name="tag"><xsl:call-template name="tag-class"/></xsl:variable>
    <details class="group {$tag}">
      <xsl:if test="$ExpandAll = '1' or @status = 2 or @status = 3 or .//message[@status = 3 or @status = 2]">
        <xsl:attribute name="open">open</xsl:attribute>
      </xsl:if>
      <summary><span class="group-title"><xsl:value-of select="@title"/></span></summary>
      <xsl:apply-templates select="message | messagegroup" mode="output"/>
    </details>
  </xsl:template>

  <xsl:template name="messages">
    <xsl:if test="$IncludeOutput = '1' and (message or messagegroup)">
      <div class="output">
        <xsl:apply-templates select="message | messagegroup" mode="output"/>
      </div>
    </xsl:if>
  </xsl:template>

  <!-- Status, then the columns the parameters ask for, of an action or a target. -->
  <xsl:template name="badge">
    <!-- Targets have no status of their own: their result decides. -->
    <xsl:variable name="class">
      <xsl:choose>
        <xsl:when test="@status"><xsl:call-template name="status-class"/></xsl:when>
        <xsl:when test="@result = 1">st-ok</xsl:when>
        <xsl:otherwise>st-error</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <span class="badge {$class}">
      <xsl:choose>
        <xsl:when test="@statusText"><xsl:value-of select="@statusText"/></xsl:when>
        <xsl:when test="@result = 1">Completed</xsl:when>
        <xsl:otherwise>Failed</xsl:otherwise>
      </xsl:choose>
    </span>
  </xsl:template>

  <xsl:template name="facts">
    <xsl:if test="$IncludeActionType = '1' and @actiontype">
      <span class="fact type"><xsl:value-of select="@actiontype"/></span>
    </xsl:if>
    <xsl:if test="$IncludeActionStartTime = '1' and @starttime">
      <span class="fact" title="Started">
        <xsl:call-template name="stamp"><xsl:with-param name="value" select="@starttime"/></xsl:call-template>
      </span>
    </xsl:if>
    <xsl:if test="$IncludeActionEndTime = '1' and @endtime">
      <span class="fact" title="Ended">
        <xsl:call-template name="stamp"><xsl:with-param name="value" select="@endtime"/></xsl:call-template>
      </span>
    </xsl:if>
    <xsl:if test="$IncludeActionRunTime = '1' and @runtime">
      <span class="fact time" title="Run time">
        <xsl:call-template name="span"><xsl:with-param name="value" select="@runtime"/></xsl:call-template>
      </span>
    </xsl:if>
  </xsl:template>

  <xsl:template name="page">
    <xsl:param name="kind"/>
    <html lang="en">
      <head>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title><xsl:value-of select="$pageTitle"/></title>
        <style><xsl:call-template name="css"/></style>
      </head>
      <body>
        <xsl:attribute name="class">
          <xsl:value-of select="concat('theme-', translate($Theme, 'ADGHIKLRT', 'adghiklrt'), ' ', $kind)"/>
          <xsl:if test="$LineNumbers = '1'"> numbered</xsl:if>
        </xsl:attribute>
        <xsl:if test="$IncludeHeading = '1'">
          <header>
            <h1>
              <xsl:variable name="class">
                <xsl:choose>
                  <xsl:when test="$root/@result = 1">st-ok</xsl:when>
                  <xsl:otherwise>st-error</xsl:otherwise>
                </xsl:choose>
              </xsl:variable>
              <span class="badge big {$class}">
                <xsl:choose>
                  <xsl:when test="$root/@result = 1">Succeeded</xsl:when>
                  <xsl:otherwise>Failed</xsl:otherwise>
                </xsl:choose>
              </span>
              <xsl:value-of select="$pageTitle"/>
            </h1>
            <p class="meta">
              <xsl:if test="$root/@filename != ''"><span><xsl:value-of select="$root/@filename"/></span></xsl:if>
              <xsl:if test="$root/@starttime">
                <span>Started <xsl:call-template name="stamp">
                  <xsl:with-param name="value" select="$root/@starttime"/></xsl:call-template></span>
              </xsl:if>
              <xsl:if test="$root/@endtime">
                <span>Ended <xsl:call-template name="stamp">
                  <xsl:with-param name="value" select="$root/@endtime"/></xsl:call-template></span>
              </xsl:if>
              <xsl:if test="$root/@computerName != ''"><span>on <xsl:value-of select="$root/@computerName"/></span></xsl:if>
            </p>
          </header>
        </xsl:if>
        <xsl:if test="$IncludeSummary = '1'">
          <section class="summary">
            <div><b><xsl:value-of select="count(//actionlist)"/></b> targets</div>
            <div><b><xsl:value-of select="count(//action)"/></b> actions</div>
            <div class="st-error-text"><b><xsl:value-of select="count(//action[@status = 6])"/></b> failed</div>
            <div class="st-ignored-text"><b><xsl:value-of select="count(//action[@status = 7])"/></b> errors ignored</div>
            <div class="tag-error-text"><b><xsl:value-of select="count(//message[@status = 3])"/></b> error messages</div>
            <div class="tag-warning-text"><b><xsl:value-of select="count(//message[@status = 2])"/></b> warnings</div>
            <xsl:if test="$root/@elapsedtime"><div><b><xsl:value-of select="$root/@elapsedtime"/></b> elapsed</div></xsl:if>
          </section>
        </xsl:if>
        <xsl:if test="$IncludeSearch = '1'">
          <div class="search">
            <input id="search" type="search" placeholder="Search actions and messages" oninput="qlSearch(this.value)"/>
            <span id="hits"></span>
          </div>
        </xsl:if>
        <main>
          <xsl:call-template name="body"/>
          <xsl:if test="not(//action) and not(//actionlist)"><p class="empty">The log holds no actions.</p></xsl:if>
        </main>
        <xsl:if test="$IncludeSearch = '1'">
          <script><xsl:text disable-output-escaping="yes"><![CDATA[
function qlSearch(text) {
  var q = text.trim().toLowerCase();
  var items = document.querySelectorAll('.item');
  var hits = 0;
  items.forEach(function (el) {
    var match = !q || el.textContent.toLowerCase().indexOf(q) >= 0;
    el.classList.toggle('hidden', !match);
    if (match && q) {
      hits++;
      if (el.tagName === 'DETAILS') el.open = true;
    }
  });
  document.getElementById('hits').textContent = q ? hits + ' matching' : '';
}
]]></xsl:text></script>
        </xsl:if>
      </body>
    </html>
  </xsl:template>

  <xsl:template name="css">
    <xsl:text>
:root { color-scheme: light dark; }
body { margin: 0; padding: 1.2rem 1.6rem; font: 14px/1.45 system-ui, sans-serif; }
body.theme-light { --bg: #fbfbfc; --fg: #1d2430; --muted: #5d6677; --panel: #ffffff; --line: #dde1e8;
  --ok: #1a7f37; --err: #c9252d; --warn: #9a6700; --ign: #b35900; --info: #1d2430; --dbg: #6e7781;
  --run: #0969da; --skip: #6e7781; --errbg: #fff0f0; --warnbg: #fff8e5; --chip: #eef1f5; }
body.theme-dark { --bg: #15181e; --fg: #d8dee9; --muted: #8a93a3; --panel: #1d2129; --line: #2e3440;
  --ok: #4cc26b; --err: #ff6b6b; --warn: #e3b341; --ign: #f0883e; --info: #d8dee9; --dbg: #8b949e;
  --run: #58a6ff; --skip: #8b949e; --errbg: #3a1d20; --warnbg: #33290f; --chip: #272c36; }
body { background: var(--bg); color: var(--fg); }
header h1 { font-size: 1.5rem; margin: 0 0 .3rem; display: flex; align-items: center; gap: .6rem; }
.meta { color: var(--muted); margin: 0 0 1rem; display: flex; flex-wrap: wrap; gap: 1.2rem; }
.summary { display: flex; flex-wrap: wrap; gap: .6rem; margin-bottom: 1rem; }
.summary div { background: var(--panel); border: 1px solid var(--line); border-radius: 6px; padding: .35rem .8rem; }
.summary b { font-size: 1.1rem; margin-right: .25rem; }
.search { margin-bottom: 1rem; display: flex; gap: .8rem; align-items: center; }
.search input { width: 24rem; max-width: 100%; padding: .35rem .6rem; border: 1px solid var(--line);
  border-radius: 6px; background: var(--panel); color: var(--fg); }
#hits { color: var(--muted); }
.badge { display: inline-block; min-width: 5.5rem; text-align: center; padding: .05rem .5rem; border-radius: 1rem;
  font-size: .8rem; font-weight: 600; color: #fff; }
.badge.big { font-size: .9rem; min-width: 6rem; }
body.theme-dark .badge { color: #0d1117; }
.st-ok.badge { background: var(--ok); } .st-error.badge { background: var(--err); }
.st-ignored.badge { background: var(--ign); } .st-running.badge { background: var(--run); }
.st-skipped.badge { background: var(--skip); }
.st-error-text b { color: var(--err); } .st-ignored-text b { color: var(--ign); }
.tag-error-text b { color: var(--err); } .tag-warning-text b { color: var(--warn); }
.name { font-weight: 600; }
.fact { color: var(--muted); font-size: .85rem; margin-left: .8rem; font-variant-numeric: tabular-nums; }
.fact.type { background: var(--chip); color: var(--fg); border-radius: 4px; padding: 0 .35rem; }
.output { margin: .25rem 0 .4rem; border-left: 3px solid var(--line); padding-left: .6rem;
  font: 12.5px/1.5 ui-monospace, SFMono-Regular, Menlo, monospace; }
.msg { white-space: pre-wrap; word-break: break-word; }
.line { display: block; }
.tag-info { color: var(--info); } .tag-success { color: var(--ok); } .tag-debug { color: var(--dbg); }
.msg.tag-warning { color: var(--warn); background: var(--warnbg); }
.msg.tag-error { color: var(--err); background: var(--errbg); font-weight: 600; }
body.numbered main { counter-reset: line; }
body.numbered .line::before { counter-increment: line; content: counter(line); display: inline-block;
  width: 3.2rem; margin-right: .8rem; text-align: right; color: var(--muted); opacity: .7; user-select: none; }
details.group { margin: .15rem 0; }
details.group > summary { cursor: pointer; color: var(--muted); }
.group-title { font-style: italic; }
.hidden { display: none !important; }
.empty { color: var(--muted); }
</xsl:text>
  </xsl:template>

</xsl:stylesheet>
