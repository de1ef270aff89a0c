<?xml version="1.0" encoding="UTF-8"?>
<!--
  The flat log page: one table per target, one row per action in run order (nested actions
  indented under their parent), each followed by its messages. The parameters are described in
  LogCommon.xsl.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="LogCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:template match="/">
    <xsl:call-template name="page">
      <xsl:with-param name="kind" select="'flat'"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="body">
    <style>
table.target { width: 100%; border-collapse: collapse; margin-bottom: 1.4rem; background: var(--panel);
  border: 1px solid var(--line); border-radius: 6px; }
table.target caption { text-align: left; font-size: 1.1rem; font-weight: 600; padding: .4rem 0; }
table.target caption .badge { margin-right: .5rem; }
table.target td { padding: .3rem .6rem; border-top: 1px solid var(--line); vertical-align: top; }
table.target tbody.failed td.row { background: var(--errbg); }
td.status { width: 6.5rem; }
td.output-cell { border-top: none; padding-top: 0; }
    </style>
    <xsl:apply-templates select="//actionlist"/>
    <!-- An export of single actions has no target around them. -->
    <xsl:if test="$root/action">
      <table class="target item">
        <caption><span class="name">Actions</span></caption>
        <xsl:apply-templates select="$root/action"/>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template match="actionlist">
    <xsl:variable name="shown"><xsl:call-template name="is-shown"/></xsl:variable>
    <xsl:if test="$shown = '1'">
      <table class="target item">
        <caption>
          <xsl:call-template name="badge"/>
          <span class="name"><xsl:value-of select="@name"/></span>
          <xsl:call-template name="facts"/>
        </caption>
        <xsl:apply-templates select="action"/>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template match="action">
    <xsl:param name="depth" select="0"/>
    <xsl:variable name="shown"><xsl:call-template name="is-shown"/></xsl:variable>
    <xsl:variable name="own" select="$ErrorsOnly != '1' or @status = 6 or @status = 7"/>
    <xsl:if test="$shown = '1'">
      <tbody>
        <xsl:attribute name="class">
          <xsl:text>item</xsl:text>
          <xsl:if test="@status = 6"> failed</xsl:if>
        </xsl:attribute>
        <tr>
          <td class="row status"><xsl:call-template name="badge"/></td>
          <td class="row" style="padding-left: {0.6 + $depth * 1.4}rem">
            <span class="name"><xsl:value-of select="@name"/></span>
            <xsl:call-template name="facts"/>
          </td>
        </tr>
        <xsl:if test="$own and $IncludeOutput = '1' and (message or messagegroup)">
          <tr>
            <td class="output-cell"></td>
            <td class="output-cell" style="padding-left: {0.6 + $depth * 1.4}rem">
              <xsl:call-template name="messages"/>
            </td>
          </tr>
        </xsl:if>
      </tbody>
      <xsl:apply-templates select="action">
        <xsl:with-param name="depth" select="$depth + 1"/>
      </xsl:apply-templates>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
