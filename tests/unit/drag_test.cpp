// Drags from other programs: file lists as dropped, and the drag
// information targets read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drv/drop.h"
#include "pm/drag.h"

namespace {

using namespace std::string_literals;
using pm::drv::paths_from_uri_list;

struct UriCase {
  const char* what;
  std::string text;
  std::vector<std::string> paths;
};

TEST(DropTest, UriListsGiveTheLocalFilesTheyName) {
  const UriCase cases[] = {
      {"CRLF lines", "file:///a/b.mp3\r\nfile:///c.mp3\r\n", {"/a/b.mp3", "/c.mp3"}},
      {"LF lines and a trailing zero", "file:///a.mp3\nfile:///b\0"s, {"/a.mp3", "/b"}},
      {"comments and blank lines", "# from a file manager\r\n\r\nfile:///x\r\n", {"/x"}},
      {"percent escapes decode to bytes",
       "file:///My%20Music/%C3%A9t%c3%a9%2B+.mp3",
       {"/My Music/\xC3\xA9t\xC3\xA9++.mp3"}},
      {"local host names",
       "file://localhost/l\nfile://LOCALHOST/u\nfile://box/h\nfile:/short",
       {"/l", "/u", "/h", "/short"}},
      {"other machines and schemes", "file://elsewhere/x\nhttp://box/y\nsmb://box/z\nfile:rel", {}},
      {"broken escapes and zero bytes", "file:///bad%2\nfile:///bad%zz\nfile:///nul%00x\n", {}},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(paths_from_uri_list(c.text, "box"), c.paths);
  }
}

std::string str(HSTR h) {
  char buf[300];
  ULONG n = DrgQueryStrName(h, sizeof buf, buf);
  EXPECT_EQ(n, std::string(buf).size());
  return buf;
}

TEST(DropTest, EachFileIsOneItemWithItsDirectoryAndName) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "drop_test_dir";
  std::filesystem::create_directories(dir / "Sub");
  PDRAGINFO info = pm::drv::begin_drag(
      {"/song.mp3", (dir / "Sub").string(), (dir / "Sub" / "b.mp3").string()}, DO_DEFAULT);
  ASSERT_TRUE(DrgAccessDraginfo(info));
  EXPECT_EQ(info->cditem, 3);
  EXPECT_EQ(info->usOperation, DO_DEFAULT);
  EXPECT_EQ(info->hwndSource, 0u);

  PDRAGITEM root_file = DrgQueryDragitemPtr(info, 0);
  ASSERT_NE(root_file, nullptr);
  EXPECT_EQ(str(root_file->hstrContainerName), "C:\\");
  EXPECT_EQ(str(root_file->hstrSourceName), "song.mp3");
  EXPECT_EQ(str(root_file->hstrType), "File");

  PDRAGITEM folder = DrgQueryDragitemPtr(info, 1);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(str(folder->hstrSourceName), "Sub");
  EXPECT_EQ(str(folder->hstrType), "Folder");
  std::string container = str(folder->hstrContainerName);
  ASSERT_FALSE(container.empty());
  EXPECT_EQ(container.back(), '\\');

  PDRAGITEM nested = DrgQueryDragitemPtr(info, 2);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(str(nested->hstrContainerName), container + "Sub\\");
  EXPECT_EQ(str(nested->hstrSourceName), "b.mp3");
  EXPECT_EQ(nested->ulItemID, 2u);

  EXPECT_EQ(DrgQueryDragitemPtr(info, 3), nullptr);
  pm::drv::end_drag(info);
  std::filesystem::remove_all(dir);
}

TEST(DropTest, StringNamesAreCutToTheBufferAndStaleHandlesFail) {
  HSTR h = DrgAddStrHandle("C:\\Music\\");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(DrgQueryStrNameLen(h), 9u);
  char small[4];
  EXPECT_EQ(DrgQueryStrName(h, sizeof small, small), 3u);
  EXPECT_STREQ(small, "C:\\");
  EXPECT_TRUE(DrgDeleteStrHandle(h));
  char buf[8] = "x";
  EXPECT_EQ(DrgQueryStrName(h, sizeof buf, buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(DrgDeleteStrHandle(h));
  EXPECT_EQ(DrgQueryStrName(h, 0, buf), 0u);
}

TEST(DropTest, AnEndedDragStaysReadableForAWhileThenFailsWithoutHarm) {
  PDRAGINFO first = pm::drv::begin_drag({"/a.mp3"}, DO_DEFAULT);
  HSTR name = DrgQueryDragitemPtr(first, 0)->hstrSourceName;
  pm::drv::end_drag(first);
  // A target may still look after its DM_DROP returned.
  EXPECT_TRUE(DrgAccessDraginfo(first));
  EXPECT_TRUE(DrgFreeDraginfo(first));
  EXPECT_EQ(str(name), "a.mp3");
  for (int i = 0; i < 16; ++i) pm::drv::end_drag(pm::drv::begin_drag({"/b.mp3"}, DO_DEFAULT));
  EXPECT_FALSE(DrgAccessDraginfo(first));
  EXPECT_EQ(DrgQueryDragitemPtr(first, 0), nullptr);
  EXPECT_FALSE(DrgFreeDraginfo(first));
  EXPECT_EQ(DrgQueryStrNameLen(name), 0u);
  EXPECT_FALSE(DrgAccessDraginfo(nullptr));
}

}  // namespace
