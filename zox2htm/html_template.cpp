#include "zox2htm/html_template.h"

namespace zox2htm {

// Windows-1250 letters of the template, kept apart so that a hexadecimal
// escape never swallows the letter after it.
#define O_ACUTE "\xF3"
#define A_ACUTE "\xE1"
#define I_ACUTE "\xED"
#define C_CARON "\xE8"
#define R_CARON "\xF8"

const std::array<std::string_view, 2> kHeaderTop = {
    "<HTML>",
    "<HEAD>",
};

const std::string_view kTitleStart = "  <TITLE>Z" O_ACUTE "xel:";
const std::string_view kTitleEnd = "(6)</TITLE>";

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
    "<A HREF=\"../../clanky.html\">[ P" R_CARON "edchoz" I_ACUTE " str" A_ACUTE "nka ]</A><FONT COLOR=#FFFFFF> | </FONT>",
    "<A HREF=\"../../home.html\">[ Hlavn" I_ACUTE " str" A_ACUTE "nka ]</A>",
    "</CENTER>",
    "<BR>",
    "<!--#include file=\"footer.inc\"-->",
    "</BODY></HTML>",
    "",
    "",
};

const std::string_view kT1 = "<CENTER><IMG SRC=\"";
const std::string_view kT2 = ".gif\" ALT=\"Obr" A_ACUTE "zek: nadpis " C_CARON "l" A_ACUTE "nku\"></CENTER>";
const std::string_view kT3 = "\" ALT=\"Obr" A_ACUTE "zek: ";
const std::string_view kT4 = "\"></CENTER>";
const std::string_view kT5 = "</FONT><FONT COLOR=#FCFCFC><CENTER>";
const std::string_view kT6 = "</CENTER></FONT><FONT COLOR=#";
const std::string_view kT7 = "</FONT><FONT COLOR=#";
const std::string_view kT8 = ">";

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

#undef O_ACUTE
#undef A_ACUTE
#undef I_ACUTE
#undef C_CARON
#undef R_CARON

}  // namespace zox2htm
