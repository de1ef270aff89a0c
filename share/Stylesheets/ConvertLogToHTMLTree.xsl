<?xml version="1.0" encoding="UTF-8"?>
<!--
  The tree log page: targets and actions as folding sections nested as they ran. Targets start
  open; an action starts open when it failed or something inside it did (every one with
  ExpandAll). The parameters are described in LogCommon.xsl.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="LogCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:template match="/">
    <xsl:call-template name="page">
      <xsl:with-param name="kind" select="'tree'"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="body">
    <style>
details.node { margin: .2rem 0 .2rem 0; }
details.node > summary { cursor: pointer; padding: .3rem .5rem; border-radius: 6px; list-style: none;
  display: flex; align-items: center; gap: .4rem; }
details.node > summary::-webkit-details-marker { display: none; }
details.node > summary::before { content: "\25B8"; color: var(--muted); width: 1rem; display: inline-block; }
details.node[open] > summary::before { content: "\25BE"; }
details.node > summary:hover { background: var(--chip); }
details.node > .children { margin-left: 1.1rem; padding-left: .6rem; border-left: 1px dashed var(--line); }
details.target { background: var(--panel); border: 1px solid var(--line); border-radius: 8px; padding: .2rem .4rem;
  margin-bottom: .8rem; }
details.target > summary .name { font-size: 1.05rem; }
details.failed > summary { background: var(--errbg); }
div.leaf { padding: .3rem .5rem .3rem 1.9rem; display: flex; align-items: center; gap: .4rem; }
    </style>
    <xsl:apply-templates select="$root/actionlist | $root/action"/>
  </xsl:template>

  <xsl:template match="actionlist | action">
    <xsl:variable name="shown"><xsl:call-template name="is-shown"/></xsl:variable>
    <xsl:variable name="failed" select="@status = 6 or @status = 7 or @childerrors = 1 or @result = 0"/>
    <xsl:variable name="hasOutput"
                  select="$IncludeOutput = '1' and (message or messagegroup) and ($ErrorsOnly != '1' or @status = 6 or @status = 7)"/>
    <xsl:if test="$shown = '1'">
      <xsl:choose>
        <xsl:when test="$hasOutput or action or actionlist">
          <details>
            <xsl:attribute name="class">
              <xsl:text>node item</xsl:text>
              <xsl:if test="self::actionlist"> target</xsl:if>
              <xsl:if test="$failed and self::action"> failed</xsl:if>
            </xsl:attribute>
            <xsl:if test="self::actionlist or $ExpandAll = '1' or $failed">
              <xsl:attribute name="open">open</xsl:attribute>
            </xsl:if>
            <summary>
              <xsl:call-template name="badge"/>
              <span class="name"><xsl:value-of select="@name"/></span>
              <xsl:call-template name="facts"/>
            </summary>
            <div class="children">
              <xsl:if test="$hasOutput"><xsl:call-template name="messages"/></xsl:if>
              <xsl:apply-templates select="action | actionlist"/>
            </div>
          </details>
        </xsl:when>
        <xsl:otherwise>
          <div class="leaf item">
            <xsl:call-template name="badge"/>
            <span class="name"><xsl:value-of select="@name"/></span>
            <xsl:call-template name="facts"/>
          </div>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
