// File > Open Working Folder hands the working folder to xdg-open (the
// desktop's way to show it in the file manager) and asks the worker threads
// for nothing; an xdg-open that is missing or fails (exit status 3 where no
// program handles folders) is reported with the error line and box.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <fstream>
#include <sstream>

#include "main_window_fixture.h"
#include "shell/grid/main_commands.h"

namespace maintest {
namespace {

// A folder on PATH alone that holds an xdg-open script ending with the exit
// status, writing its arguments to a file beside it; none with no status.
class StubOpener {
 public:
  explicit StubOpener(std::optional<int> exitStatus) : folder_(platform::MakeTemporaryFolder("quillon-opener-")) {
    oldPath_ = qgetenv("PATH");
    if (exitStatus) {
      const std::string script = folder_ + "/xdg-open";
      std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$*\" > '" << ArgumentsFile() << ".part'\n/bin/mv '"
                            << ArgumentsFile() << ".part' '" << ArgumentsFile() << "'\nexit " << *exitStatus << "\n";
      QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QByteArray::fromStdString(folder_));
  }
  ~StubOpener() {
    qputenv("PATH", oldPath_);
    std::filesystem::remove_all(folder_);
  }
  std::string ArgumentsFile() const { return folder_ + "/arguments"; }
  // What xdg-open was given, once it has run.
  std::optional<std::string> Arguments() const {
    std::ifstream in(ArgumentsFile());
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string folder_;
  QByteArray oldPath_;
};

bool PostsErrorPrompt(const std::vector<platform::Message>& messages) {
  for (const platform::Message& m : messages) {
    if (m.number == WM_USER_PROMPT) return true;
  }
  return false;
}

TEST_F(MainWindowTest, OpenWorkingFolderShowsTheFolderInTheFileManager) {
  UseFolderWithProduct();
  StubOpener opener(0);
  Open();
  QAction* item = window->CommandAction(ID_OPEN_WORKING_FOLDER);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Open &Working Folder");
  EXPECT_TRUE(window->Menu("&File")->actions().contains(item));
  Drain(pre);
  item->trigger();
  ASSERT_TRUE(PumpUntil([&] { return opener.Arguments().has_value(); }));
  EXPECT_EQ(*opener.Arguments(), productFolder);
  // Its end comes and says nothing.
  QTest::qWait(300);
  EXPECT_TRUE(Drain(pre).empty());
  EXPECT_TRUE(LogLines().empty());
}

struct OpenerFailure {
  const char* name;
  std::optional<int> exitStatus;  // none: no xdg-open on PATH
  const char* reason;
};

class OpenerFailureTest : public MainWindowTest, public ::testing::WithParamInterface<OpenerFailure> {};

TEST_P(OpenerFailureTest, IsReportedWithTheErrorLineAndBox) {
  UseFolderWithProduct();
  StubOpener opener(GetParam().exitStatus);
  Open();
  Drain(pre);
  window->CommandAction(ID_OPEN_WORKING_FOLDER)->trigger();
  const std::string line =
      "Error> Unable to open the working folder " + productFolder + " in a file manager (" + GetParam().reason + ")";
  std::vector<std::string> lines;
  ASSERT_TRUE(PumpUntil([&] {
    for (std::string& l : LogLines()) lines.push_back(std::move(l));
    return !lines.empty();
  }));
  EXPECT_EQ(lines, std::vector<std::string>{line});
  EXPECT_TRUE(PostsErrorPrompt(Drain(pre)));
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenerFailureTest,
                         ::testing::Values(OpenerFailure{"NoFileManagerForFolders", 3,
                                                         "xdg-open ended with exit status 3"},
                                           OpenerFailure{"XdgOpenMissing", std::nullopt, "xdg-open is not installed"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace maintest
