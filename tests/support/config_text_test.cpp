// Tests of the configuration-text helpers: the normalising line reader, keyword, number and
// yes/no parsing, the markup converters (and their round trip through a parameter-file line),
// and the two cleaners of reply texts.
#include "support/config_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/byte_stream.h"

namespace {

// An input side that delivers a fixed text and then no byte.
class TextInput : public InStream {
 public:
  explicit TextInput(std::string text) : text_(std::move(text)) {}
  uint16_t GetChar() override {
    if (position_ >= text_.size()) return kNoChar;
    // Going through uint8_t keeps the accented Windows-1252 letters, which lie above 0x7F, from
    // being sign-extended.
    return static_cast<uint8_t>(text_[position_++]);
  }

 private:
  std::string text_;
  size_t position_ = 0;
};

// `size` is the capacity including the NUL, and the buffer has exactly that many bytes. The loop
// ends at the first false from ReadTextLine, so skipped lines must not produce one.
std::vector<std::string> ReadAllLines(const std::string& text, int32_t size = 128) {
  TextInput input(text);
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(size));
  while (ReadTextLine(&input, buffer.data(), size)) lines.emplace_back(buffer.data());
  return lines;
}

TEST(ConfigLines, SkipsEmptyBlankAndCommentLines) {
  const std::vector<std::string> lines =
      ReadAllLines("\n   \n; a comment\nPorta=1\r\n  ;Also a comment\n\t\nlast line");
  EXPECT_EQ(lines, (std::vector<std::string>{"PORTA=1", "LAST LINE"}));
  EXPECT_TRUE(ReadAllLines("").empty());
  EXPECT_TRUE(ReadAllLines("\n\n; only comments\n").empty());
}

TEST(ConfigLines, NormalisesOutsideQuotes) {
  struct Case {
    const char* raw;
    const char* line;
  };
  const Case cases[] = {
      {" Modelo  =  abc ", "MODELO=ABC"},
      {"a b", "A B"},
      {"a , b", "A,B"},
      {"a    b", "A B"},
      {"valor = 12 ( x )", "VALOR=12(X)"},
      {"opção = não", "OPÇÃO=NÃO"},        // Windows-1252 letters are upper-cased too
      {"a\tb\x01" "c", "ABC"},            // control characters are dropped
      {"nome = \"Diz \\\"oi\\\" já\"", "NOME=\"Diz \\\"oi\\\" já\""},
      {"x = \"a  b\" y", "X=\"a  b\"Y"},   // inside quotes everything stays
      {"x=\"c:\\\\dir\\\\\"z", "X=\"c:\\\\dir\\\\\"Z"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = ReadAllLines(std::string(c.raw) + "\n");
    // Exactly one line must come back; a second would mean that part of the text was left over for
    // the next read.
    ASSERT_EQ(lines.size(), 1u) << c.raw;
    EXPECT_EQ(lines[0], c.line) << c.raw;
  }
}

TEST(ConfigLines, LongLinesAreCutAndTheRestIsTheNextLine) {
  // A size of 5 holds four characters and the NUL, so the ten letters come out as 4, 4 and 2. The
  // final K is delivered although no line break follows it.
  EXPECT_EQ(ReadAllLines("ABCDEFGHIJ\nK", 5),
            (std::vector<std::string>{"ABCD", "EFGH", "IJ", "K"}));
  TextInput input("ABC");
  char tiny[1];
  // Room for the NUL alone cannot take any character, so the reader reports no line although the
  // input still has bytes; otherwise a read loop would never advance.
  EXPECT_FALSE(ReadTextLine(&input, tiny, 1));
  EXPECT_FALSE(ReadTextLine(nullptr, tiny, 1));
}

TEST(ConfigKeywords, LookupByPrefix) {
  // The null pointer ends the list, not the empty string. The empty keyword matches only an empty
  // text: "MODELO" passes it by and gets the default of -1.
  const char* const keywords[] = {"PORTA", "VELOCIDADE", "", nullptr};
  EXPECT_EQ(LookupKeyword("PORTA=1", keywords, -1), 0);
  // Only the keyword's own length is compared, so a longer word that starts with it also matches.
  // The index returned is the position in the list.
  EXPECT_EQ(LookupKeyword("PORTAL=1", keywords, -1), 0);
  EXPECT_EQ(LookupKeyword("VELOCIDADE=9600", keywords, -1), 1);
  EXPECT_EQ(LookupKeyword("porta=1", keywords, -1), -1);  // case-sensitive
  EXPECT_EQ(LookupKeyword("", keywords, -1), 2);          // the empty keyword
  EXPECT_EQ(LookupKeyword("MODELO", keywords, -1), -1);
}

TEST(ConfigNumbers, ParseNumberInRange) {
  struct Case {
    const char* text;
    int32_t minimum, maximum;
    int32_t value;
  };
  // Digits may be followed by a parenthesis but not by a letter. A text without leading digits
  // counts as 0 and must still lie in the range: "" gives 0 for 0 to 9 and the default for 1 to 9.
  // A minus sign is refused even where the range allows negatives, and an overlong number must not
  // wrap back into the range.
  const Case cases[] = {
      {"12(abc)", 1, 20, 12}, {"12a", 1, 20, -1},  {"25", 1, 20, -1},
      {"", 0, 9, 0},          {"", 1, 9, -1},      {"20", 1, 20, 20},
      {"1", 1, 20, 1},        {"0", 1, 20, -1},    {"-5", -9, 9, -1},
      {"(3)", 0, 9, 0},       {"99999999999999999999", 0, 2147483647, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumberInRange(c.text, c.minimum, c.maximum, -1), c.value) << c.text;
  }
}

TEST(ConfigNumbers, ParseBooleanWord) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // The default of 5 differs from both answers, so an unknown word cannot pass for a no. The
  // comparison is case-sensitive, which suits lines that the reader has already upper-cased.
  const Case cases[] = {
      {"SIMPLES", 1},     {"SIM", 1},          {"HABILITADO", 1}, {"HABILITADA", 1},
      {"1", 1},           {"VERDADEIRO", 1},   {"NÃO", 0},        {"NAO", 0},
      {"DESABILITADO", 0}, {"DESABILITADA", 0}, {"0", 0},          {"FALSO", 0},
      {"TALVEZ", 5},      {"", 5},             {"sim", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBooleanWord(c.text, 5), c.value) << c.text;
}

TEST(ConfigMarkup, CleanConfigTextQuotedForm) {
  char out[128];
  // A SYN (0x16) and its code byte become a word in angle brackets, which must stand outside the
  // quotes: the quote is closed, the word and a blank follow, and a new quote opens for the rest.
  EXPECT_STREQ(CleanConfigText("A\x16\xA3" "B", out, sizeof out, true), "\"A\"<s> \"B\"");
  // A line break also closes the quote and continues on an indented line. A lone LF gives the same
  // CR LF as a full pair, so the two inputs cannot be told apart afterwards.
  EXPECT_STREQ(CleanConfigText("L1\r\nL2", out, sizeof out, true), "\"L1\"\r\n   \"L2\"");
  EXPECT_STREQ(CleanConfigText("L1\nL2", out, sizeof out, true), "\"L1\"\r\n   \"L2\"");
  EXPECT_STREQ(CleanConfigText("a\"b\\c", out, sizeof out, true), "\"a\\\"b\\\\c\"");
  // A line break right after a markup has no quote to close.
  EXPECT_STREQ(CleanConfigText("\x16\xA3\r\nB", out, sizeof out, true), "<s> \r\n   \"B\"");
  EXPECT_STREQ(CleanConfigText("", out, sizeof out, true), "");
}

TEST(ConfigMarkup, CleanConfigTextWords) {
  struct Case {
    uint8_t code;
    const char* markup;
  };
  // Codes from 64 to 127 combine bits: bit 0 selects f1 over f2, and further bits add attributes,
  // so 73 = 64 + 8 + 1 is f1+n. In the pairs from 162 to 171 the odd code is the opening word and
  // the even code below it the closing one. A code without a word, such as 200, leaves empty
  // brackets.
  const Case cases[] = {
      {128, "<e>"},    {129, "<c>"},    {130, "<d>"},     {144, "<t>"},   {145, "<td>"},
      {174, "<aa>"},   {175, "<f0>"},   {163, "<s>"},     {162, "<\\s>"}, {165, "<sd>"},
      {164, "<\\sd>"}, {167, "<n>"},    {166, "<\\n>"},   {169, "<ad>"},  {168, "<\\ad>"},
      {171, "<ld>"},   {170, "<\\ld>"}, {65, "<f1>"},     {64, "<f2>"},   {73, "<f1+n>"},
      {127, "<f1+s+sd+n+ad+ld>"},       {200, "<>"},
  };
  for (const Case& c : cases) {
    const char text[] = {'x', '\x16', static_cast<char>(c.code), 'y', '\0'};
    char out[64];
    EXPECT_EQ(std::string(CleanConfigText(text, out, sizeof out, false)),
              std::string("x") + c.markup + "y")
        << int(c.code);
  }
}

TEST(ConfigMarkup, CleanConfigTextBounds) {
  char out[16];
  std::memset(out, 'z', sizeof out);
  CleanConfigText("ABCDEFGHIJKLMNOP", out, 16, false);
  EXPECT_STREQ(out, "ABCDEF");  // size - 10 characters
  // The opening quote uses one of the six places, so five letters fit; the closing quote goes into
  // the ten bytes held back.
  CleanConfigText("ABCDEFGHIJKLMNOP", out, 16, true);
  EXPECT_STREQ(out, "\"ABCDE\"");
  std::memset(out, 'z', sizeof out);
  // With size 10 no place is left for text, so only the NUL is written and out[1] keeps its
  // filler.
  CleanConfigText("ABC", out, 10, false);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(out[1], 'z');
  // A markup whose word does not fit keeps its brackets only.
  CleanConfigText("ABCD\x16\x7F", out, 16, false);
  EXPECT_STREQ(out, "ABCD<>");
  // A SYN without its code byte ends the text.
  CleanConfigText("AB\x16", out, 16, true);
  EXPECT_STREQ(out, "\"AB\"");
  // Nothing is written past the target whatever the text.
  std::string big;
  // Each round holds what grows most: a quote and a backslash that double, a pair that becomes a
  // word of 17 characters, and a line break that adds quotes and indentation.
  for (int i = 0; i < 200; ++i) big += "\"\\\x16\x7F\r\n";
  // The eight bytes behind the stated size of 64 are guards that must keep their filler.
  std::vector<char> target(64 + 8, 'z');
  CleanConfigText(big.c_str(), target.data(), 64, true);
  EXPECT_LT(std::strlen(target.data()), 64u);
  for (size_t i = 64; i < target.size(); ++i) EXPECT_EQ(target[i], 'z');
}

TEST(ConfigMarkup, ReplaceMarkupWords) {
  struct Case {
    const char* text;
    bool quoted;
    const char* result;
  };
  // Words are matched without regard to case, and a slash serves as well as a backslash for a
  // closing word. An unknown word such as <X> vanishes, while a '<' without its '>' stays a plain
  // character. In quoted mode, text outside the quotes is dropped, which is why KEY= disappears
  // and "a<b" gives nothing.
  const Case cases[] = {
      {"\"A\"<s> \"B\"", true, "A\x16\xA3" "B"},
      {"<F1+N>", false, "\x16\x49"},
      {"<f1+n>", false, "\x16\x49"},
      {"<F2+SD+LD>", false, "\x16\x64"},
      {"<\\AD>", false, "\x16\xA8"},
      {"</AD>", false, "\x16\xA8"},
      {"<TD>", false, "\x16\x91"},
      {"<SD>", false, "\x16\xA5"},
      {"<T>", false, "\x16\x90"},
      {"<e>", false, "\x16\x80"},
      {"<X>", false, ""},
      {"a<b", false, "a<b"},
      {"a<b", true, ""},
      {"\"x<s>y\"", true, "x<s>y"},        // no markup inside quotes
      {"\"a\\\"b\\\\c\"", true, "a\"b\\c"},
      {"\"L1\"\r\n   \"L2\"", true, "L1\r\nL2"},
      {"KEY=\"v\"", true, "v"},            // outside quotes only markup and line breaks
      {"1<s>2", false, "1\x16\xA3" "2"},
  };
  for (const Case& c : cases) {
    char out[64];
    // The size of 60 excludes the NUL, so the target needs at least 61 bytes. CleanConfigText
    // differs: its size is the whole target.
    EXPECT_STREQ(ReplaceMarkupWords(c.text, out, 60, c.quoted), c.result) << c.text;
  }
}

TEST(ConfigMarkup, ReplaceMarkupWordsBounds) {
  char out[8];
  std::memset(out, 'z', sizeof out);
  ReplaceMarkupWords("ABCDEFGHIJ", out, 4, false);
  EXPECT_STREQ(out, "ABCD");  // size characters and a NUL
  EXPECT_EQ(out[5], 'z');
  ReplaceMarkupWords("ABC<s>", out, 4, false);
  EXPECT_STREQ(out, "ABC<");  // no room for a SYN pair: the '<' is a character
  const std::string longMarkup = "<" + std::string(201, 'S') + ">";
  char wide[512];
  ReplaceMarkupWords(longMarkup.c_str(), wide, 500, false);
  EXPECT_EQ(std::string(wide), longMarkup);  // over 200 characters: not markup
}

TEST(ConfigMarkup, EveryWordSurvivesTheRoundTrip) {
  // Only codes that have a word of their own can come back. One that turns into empty brackets,
  // such as 200, would be lost and is left out.
  std::vector<int> codes = {128, 129, 130, 144, 145, 174, 175};
  for (int code = 162; code <= 171; ++code) codes.push_back(code);
  for (int code = 64; code < 128; ++code) {
    if ((code & 0x40) != 0) codes.push_back(code);
  }
  for (bool quoted : {false, true}) {
    for (int code : codes) {
      const char text[] = {'A', '\x16', static_cast<char>(code), 'B', '\0'};
      char markup[64];
      char back[64];
      CleanConfigText(text, markup, sizeof markup, quoted);
      EXPECT_STREQ(ReplaceMarkupWords(markup, back, 60, quoted), text)
          << code << " via " << markup;
    }
  }
}

TEST(ConfigMarkup, QuotedTextSurvivesTheParameterFile) {
  // A text with quotes, backslashes, accents and an attribute, written as a parameter-file
  // value, read back as a line and converted back.
  const std::string original = "Diz \"oi\" \\ até já\x16\xA3" "fim \"\\\"";
  char cleaned[256];
  CleanConfigText(original.c_str(), cleaned, sizeof cleaned, true);
  // The reader upper-cases what stands outside quotes, so the attribute arrives as <S>; the round
  // trip relies on ReplaceMarkupWords accepting either case.
  TextInput file(std::string("Mensagem = ") + cleaned + "\r\nOutra = 1\r\n");
  char line[256];
  ASSERT_TRUE(ReadTextLine(&file, line, sizeof line));
  ASSERT_EQ(std::strncmp(line, "MENSAGEM=", 9), 0) << line;
  char back[256];
  // The value starts behind the nine characters of "MENSAGEM=". The limit of 250 leaves room for
  // the NUL in the 256 bytes.
  EXPECT_EQ(std::string(ReplaceMarkupWords(line + 9, back, 250, true)), original);
  // The second read shows that the first one stopped at the right line break, although the value
  // contained escaped quotes and backslashes.
  ASSERT_TRUE(ReadTextLine(&file, line, sizeof line));
  EXPECT_STREQ(line, "OUTRA=1");
}

TEST(ReplyCleaners, LineBreaksToBlanks) {
  char text[] = "A\r\nB\nC";
  // The count of 4 covers "A\r\nB" and leaves the later LF alone. Each byte of a break becomes its
  // own blank, so the length does not change.
  LineBreaksToBlanks(text, 4);
  EXPECT_STREQ(text, "A  B\nC");
  // A count beyond the text is allowed, as the NUL ends the work.
  LineBreaksToBlanks(text, 100);
  EXPECT_STREQ(text, "A  B C");
}

TEST(ReplyCleaners, RemoveSynPairs) {
  char text[] = "A\x16\xA3" "B";
  // The pair is removed by moving the rest of the counted bytes to the left. The count excludes
  // the NUL, so nothing ends the shorter text: "AB" is followed by the two old bytes 0xA3 and 'B'.
  RemoveSynPairs(text, 4);
  EXPECT_EQ(std::string(text, 4), std::string("AB\xA3" "B"));
  char two[] = "\x16\x41\x16\x42XY";
  RemoveSynPairs(two, 7);  // the NUL moves with the text
  EXPECT_STREQ(two, "XY");
  char last[] = "AB\x16";
  // A SYN in the last counted place has no partner within the count and must stay, or the byte
  // behind the range would be drawn in.
  RemoveSynPairs(last, 3);
  EXPECT_STREQ(last, "AB\x16");
  char beforeNul[] = "AB\x16";
  RemoveSynPairs(beforeNul, 4);  // a SYN before the NUL has no code byte
  EXPECT_STREQ(beforeNul, "AB\x16");
}

}  // namespace
