// Which addresses the update client talks to, and under which name a package is stored.
#include <gtest/gtest.h>

#include "update/update_url.h"

namespace {

TEST(UpdateUrl, HttpsEverywhereAndPlainHttpOnlyToThisComputer) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://releases.example.com/releases/latest.json", true},
      {"HTTPS://releases.example.com/x.msi", true},
      {"http://127.0.0.1:8080/x.msi", true},
      {"http://localhost/x.msi", true},
      {"http://LOCALHOST:1/x.msi", true},
      {"http://releases.example.com/x.msi", false},
      {"http://127.0.0.2/x.msi", false},
      {"http://127.0.0.1.example.com/x.msi", false},
      {"http://127.0.0.1@releases.example.com/x.msi", false},
      {"http://releases.example.com#@127.0.0.1/x.msi", false},
      {"http://releases.example.com\\@127.0.0.1/x.msi", false},
      {"ftp://127.0.0.1/x.msi", false},
      {"file:///tmp/x.msi", false},
      {"127.0.0.1/x.msi", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(update::is_allowed_update_url(c.url), c.allowed) << c.url;
}

// Three outcomes: the name itself; the default name when the last segment is missing or not fit
// for a file name (an encoded slash or backslash, a colon, a Windows device name such as CON, a
// letter outside ASCII); and no name when the ending is not .msi. Query and fragment are cut off
// first, so the b.exe after the question mark does not count.
TEST(UpdateUrl, PackageNameIsThePathsLastSegmentWhenItIsAPlainMsiName) {
  const struct {
    const char* url;
    const char* name;  // nullptr: not an installer package
  } cases[] = {
      {"https://h/releases/TAVIR-KSEF-1.0.56.msi", "TAVIR-KSEF-1.0.56.msi"},
      {"https://h/releases/Setup_1.MSI?sig=a/b.exe#frag", "Setup_1.MSI"},
      {"https://h", "TAVIR-KSEF-Setup.msi"},
      {"https://h/", "TAVIR-KSEF-Setup.msi"},
      {"https://h/releases/", "TAVIR-KSEF-Setup.msi"},
      {"https://h/a%2F..%2F..%2Fevil.msi", "TAVIR-KSEF-Setup.msi"},
      {"https://h/a%5Cevil.msi", "TAVIR-KSEF-Setup.msi"},
      {"https://h/C:evil.msi", "TAVIR-KSEF-Setup.msi"},
      {"https://h/CON.msi", "TAVIR-KSEF-Setup.msi"},
      {"https://h/com1.msi", "TAVIR-KSEF-Setup.msi"},
      {"https://h/dir/../up.msi", "up.msi"},
      {"https://h/pakiet%C5%82.msi", "TAVIR-KSEF-Setup.msi"},
      {"https://h/setup.exe", nullptr},
      {"https://h/setup.msi.zip", nullptr},
      {"https://h/msi", nullptr},
  };
  for (const auto& c : cases) {
    auto name = update::package_file_name(c.url);
    if (c.name) {
      EXPECT_EQ(name.value_or("<none>"), c.name) << c.url;
    } else {
      EXPECT_FALSE(name) << c.url;
    }
  }
}

}  // namespace
