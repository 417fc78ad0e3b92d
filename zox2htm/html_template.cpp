/*
 * Holds the fixed text and lookup tables that WriteHtmlPage and PageSink join into a page. The
 * pieces depend on each other: the last line of kHeaderBottom opens a FONT tag, each colour change
 * closes the open one and starts the next, and kFooter closes the last. The letter table has only
 * constant initialisers, so it is filled before html_page.cpp computes kLetterMap from it at
 * start-up.
 */
#include "zox2htm/html_template.h"

namespace zox2htm {

// Windows-1250 letters of the template, kept apart so that a hexadecimal
// escape never swallows the letter after it.
#define O_ACUTE "\xF3"
#define A_ACUTE "\xE1"
#define I_ACUTE "\xED"
#define C_CARON "\xE8"
// Written as one literal, "\xF8edchoz" would take e, d and c as further hexadecimal digits.
#define R_CARON "\xF8"

const std::array<std::string_view, 2> kHeaderTop = {
    "<HTML>",
    "<HEAD>",
};

const std::string_view kTitleStart = "  <TITLE>Z" O_ACUTE "xel:";
const std::string_view kTitleEnd = "(6)</TITLE>";

// The closing FONT colour, A8A8A8, is entry 7 of kColourTable, the PageColour that WriteHtmlPage
// sets before the first row. If the two differed, Follow would see no change and leave the rows in
// the wrong colour.
const std::array<std::string_view, 18> kHeaderBottom = {
    "</HEAD>",
    "",
    "<BODY BGCOLOR=\"000000\" TEXT=\"FCFCFC\" VLINK=\"FFD000\" ALINK=\"FFF000\" LINK=\"#FFA000\">",
    "",
    "<CENTER>",
    "<BR>",
    "<BR>",
    "<!--#include virtual=\"/cgi-bin/reklama?ignore=ZOXELPROUZEK&lang=C\"-->",
    "<BR>",
    "<BR>",
    "</CENTER>",
    "",
    "<CENTER>",
    "  <TABLE>",
    "    <TR>",
    "      <TD>",
    "       <PRE>",
    "        <FONT COLOR=#A8A8A8>",
};

const std::array<std::string_view, 16> kFooter = {
    "        </FONT>",
    "      </PRE>",
    "    </TD>",
    "  </TR>",
    "</TABLE>",
    "<BR>",
    "<IMG SRC=\"/cgi-bin/Count.cgi?df=zoxel.dat|dd=dots\" ALT=\"[Pocitadlo]\">",
    "<BR><BR>",
    "<A HREF=\"../../clanky.html\">[ P" R_CARON "edchoz" I_ACUTE " str" A_ACUTE
    "nka ]</A><FONT COLOR=#FFFFFF> | </FONT>",
    "<A HREF=\"../../home.html\">[ Hlavn" I_ACUTE " str" A_ACUTE "nka ]</A>",
    "</CENTER>",
    "<BR>",
    "<!--#include file=\"footer.inc\"-->",
    "</BODY></HTML>",
    "",
    "",
};

const std::string_view kT1 = "<CENTER><IMG SRC=\"";
// Brings its own ".gif", since a heading's address is only BaseName and a number; kT3 has none,
// because a button's target already is the whole file name.
const std::string_view kT2 = ".gif\" ALT=\"Obr" A_ACUTE "zek: nadpis " C_CARON "l" A_ACUTE "nku\"></CENTER>";
const std::string_view kT3 = "\" ALT=\"Obr" A_ACUTE "zek: ";
const std::string_view kT4 = "\"></CENTER>";
const std::string_view kT5 = "</FONT><FONT COLOR=#FCFCFC><CENTER>";
const std::string_view kT6 = "</CENTER></FONT><FONT COLOR=#";
const std::string_view kT7 = "</FONT><FONT COLOR=#";
const std::string_view kT8 = ">";

// Indexed by the low four bits of the attribute: 1 adds blue, 2 green, 4 red and 8 brightness, so
// 4 is A80000 and 12 is FC5454.
const std::array<std::string_view, 16> kColourTable = {
    "000000", "0000A8", "00A800", "00A8A8", "A80000", "A800A8", "A85400", "A8A8A8",
    "808080", "5454FC", "54FC54", "54FCFC", "FC5454", "FC54FC", "FCFC54", "FCFCFC",
};

// Small letter, then capital letter.
const std::array<LetterPair, 30> kKamenickyToWindowsLetters = {{
    {0x88, 0xEC}, {0x89, 0xCC},  // e caron
    {0xA8, 0x9A}, {0x9B, 0x8A},  // s caron
    {0x87, 0xE8}, {0x80, 0xC8},  // c caron
    {0xA9, 0xF8}, {0x9E, 0xD8},  // r caron
    {0x91, 0x9E}, {0x92, 0x8E},  // z caron
    {0x98, 0xFD}, {0x9D, 0xDD},  // y acute
    {0xA0, 0xE1}, {0x8F, 0xC1},  // a acute
    {0xA1, 0xED}, {0x8B, 0xCD},  // i acute
    {0x82, 0xE9}, {0x90, 0xC9},  // e acute
    {0xA3, 0xFA}, {0x97, 0xDA},  // u acute
    {0x96, 0xF9}, {0xA6, 0xD9},  // u ring
    {0x9F, 0x9D}, {0x86, 0x8D},  // t caron
    {0xA4, 0xF2}, {0xA5, 0xD2},  // n caron
    {0x83, 0xEF}, {0x85, 0xCF},  // d caron
    {0xA2, 0xF3}, {0x95, 0xD3},  // o acute
}};

// Indexed by the byte less 0x80. Kamenicky 0x84 is U+00E4 but stands for U+201E here, so
// MakeByteTable writes it as "&#228;".
const std::array<char32_t, 128> kWindows1250Upper = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

const std::string_view kCharsetLine =
    "  <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">";

const std::string_view kLinkStart = "<A HREF=\"";
const std::string_view kLinkMiddle = "\">";
const std::string_view kLinkEnd = "</A>";
// The minus sign is in this text and ButtonAddress admits only N from 1, so "|2" gives
// history.go(-2).
const std::string_view kBackStart = "javascript:history.go(-";
const std::string_view kBackEnd = ")";

#undef O_ACUTE
#undef A_ACUTE
#undef I_ACUTE
#undef C_CARON
#undef R_CARON

}  // namespace zox2htm
