// INI files as the programs' description and settings files use them.
#include "ini_file.h"

#include <gtest/gtest.h>

#include <random>

#include "temp_folder.h"

namespace orvx::app {
namespace {

// The fixture supplies `write`, `read`, `path` and `folder_` within a temporary folder.
class IniFileTest : public orvx::testing::TempFolderTest {};

// Lookups ignore case in both section and key names. Spaces around names and values are trimmed,
// and quotes are stripped but the spaces inside them kept. A UTF-8 BOM and both CRLF and LF line
// ends are accepted. Of duplicate keys and of duplicate sections, the first wins, so 4 and 99 are
// never seen.
TEST_F(IniFileTest, LooksUpAsProfileStringsDo) {
  IniFile ini;
  ASSERT_TRUE(ini.load(write("file.ini",
                             "\xEF\xBB\xBF; a comment\r\n"
                             "[Info]\r\n"
                             "  Type =  INIT  \r\n"
                             "quoted=\"  two words \"\r\n"
                             "; total=7\r\n"
                             "total=3\r\n"
                             "total=4\r\n"
                             "[ SDO0 ]\n"
                             "NAME=first\n"
                             "[info]\n"
                             "total=99\n")));
  EXPECT_EQ(ini.value("INFO", "TYPE", "0"), "INIT");
  EXPECT_EQ(ini.value("INFO", "QUOTED", "0"), "  two words ");
  EXPECT_EQ(ini.value("INFO", "TOTAL", "0"), "3");  // first section, first key
  EXPECT_EQ(ini.value("sdo0", "name", "0"), "first");
  EXPECT_EQ(ini.value("INFO", "MISSING", "0"), "0");
  EXPECT_EQ(ini.value("SDO1", "NAME", "0"), "0");
}

// A 300-character value is cut to exactly kMaxIniValueLength characters.
TEST_F(IniFileTest, ValuesAreCutAfter254Characters) {
  IniFile ini;
  ASSERT_TRUE(ini.load(write("file.ini", "[A]\nlong=" + std::string(300, 'x') + "\n")));
  EXPECT_EQ(ini.value("A", "long", ""), std::string(kMaxIniValueLength, 'x'));
}

// setValue finds "info" under the file's "[INFO]" header and rewrites the value in place. A new
// key goes after the section's last key but before the blank line. A new section is appended at
// the end with CRLF. Reading back "a=b;c" shows that only the first '=' splits a line and that ';'
// inside a value is not a comment.
TEST_F(IniFileTest, WritesKeysInTheOrderGivenAndKeepsTheRest) {
  const std::string file =
      write("file.ini", "; kept\r\n[INFO]\r\nTOTAL=1\r\n\r\n[OTHER]\r\nX=1\r\n");
  IniFile ini;
  ASSERT_TRUE(ini.load(file));
  ini.setValue("info", "TOTAL", "2");          // in place, under the file's own header
  ini.setValue("INFO", "DEVICEID", "0x1BC1");  // after the section's last line
  ini.setValue("SDO0", "NAME", "a=b;c");       // a new section at the end, nothing escaped
  ini.setValue("SDO0", "INDEX", "8000");
  ASSERT_TRUE(ini.save(file));
  EXPECT_EQ(read("file.ini"),
            "; kept\r\n[INFO]\r\nTOTAL=2\r\nDEVICEID=0x1BC1\r\n\r\n[OTHER]\r\nX=1\r\n"
            "[SDO0]\r\nNAME=a=b;c\r\nINDEX=8000\r\n");
  IniFile again;
  ASSERT_TRUE(again.load(file));
  EXPECT_EQ(again.value("SDO0", "NAME", ""), "a=b;c");
}

// A failed load leaves the file empty but usable: lookups give the default and setValue still
// works. Saving fails into a missing folder, and onto a folder itself.
TEST_F(IniFileTest, FilesThatCannotBeReadOrWrittenSaySo) {
  IniFile ini;
  EXPECT_FALSE(ini.load(path("missing.ini")));
  EXPECT_EQ(ini.value("INFO", "TYPE", "0"), "0");
  ini.setValue("INFO", "TYPE", "BACKUP");
  EXPECT_FALSE(ini.save(path("no-such-folder/x.ini")));
  EXPECT_FALSE(ini.save(folder_.string()));  // a folder is not a file
}

// Random and mutated files: the reader must neither crash nor return more than it promises
// (run in the address-sanitizer build).
TEST_F(IniFileTest, SurvivesMangledFiles) {
  // The seed already holds an unterminated quote, an unclosed section header and a line with an
  // empty key.
  const std::string seed =
      "[INFO]\r\nTYPE=BACKUP\r\nTOTAL=2\r\n[SDO0]\r\nNAME=\"x\r\nINDEX=8000\r\n[SDO1\r\n=\r\n";
  // A fixed seed gives every run the same 400 files. Each file gets 12 insertions: a quarter of
  // them are runs of up to 399 'v', the rest one piece each, including a NUL byte and a lone BOM
  // start byte.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string text = seed;
    for (int edit = 0; edit < 12; ++edit) {
      const size_t at = random() % (text.size() + 1);
      const std::string pieces[] = {"[",  "]", "=", "\"",   "\r",
                                    "\n", ";", " ", "\xEF", std::string(1, '\0')};
      text.insert(at, random() % 4 == 0 ? std::string(random() % 400, 'v')
                                        : pieces[random() % std::size(pieces)]);
    }
    IniFile ini;
    // Loading must succeed whatever the text, since the file exists.
    ASSERT_TRUE(ini.load(write("file.ini", text)));
    // Empty section and key names are looked up too.
    for (const char* section : {"INFO", "SDO0", "SDO1", ""}) {
      for (const char* key : {"TYPE", "TOTAL", "NAME", "INDEX", ""}) {
        EXPECT_LE(ini.value(section, key, "0").size(), kMaxIniValueLength);
      }
    }
    // After any mangling, a value that was just set must read back as it was written.
    ini.setValue("SDO1", "VALUE", "1");
    EXPECT_EQ(ini.value("SDO1", "VALUE", ""), "1");
  }
}

}  // namespace
}  // namespace orvx::app
