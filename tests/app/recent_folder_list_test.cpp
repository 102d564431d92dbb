/*
 * Checks the recent-folder list. Adding puts a folder at the top, and the list keeps at most
 * eight. Loading skips empty slots, and storing writes all eight slots, padded with empty strings.
 * Menu texts carry an accelerator number and a path cut to display_length.
 */
#include "app/recent_folder_list.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(RecentFolderList, NewAndRepeatedFoldersGoToTheTopAndTheListHoldsEight) {
  RecentFolderList list;
  for (int i = 0; i < 9; ++i) list.add(L"/f" + std::to_wstring(i));
  // The ninth add pushed /f0 out. Adding /f3 again moves it to the top instead of listing it
  // twice.
  list.add(L"/f3");
  EXPECT_EQ(list.entries(),
            (std::vector<std::wstring>{L"/f3", L"/f8", L"/f7", L"/f6", L"/f5", L"/f4", L"/f2", L"/f1"}));
}

TEST(RecentFolderList, LoadsStoredSlotsAndWritesAllEightBack) {
  RecentFolderList list;
  list.load({L"/a", L"", L"/b"});
  EXPECT_EQ(list.entries(), (std::vector<std::wstring>{L"/a", L"/b"}));
  const std::vector<std::wstring> slots = list.stored_slots();
  ASSERT_EQ(slots.size(), 8u);
  EXPECT_EQ(slots[1], L"/b");
  EXPECT_EQ(slots[7], L"");
}

TEST(RecentFolderList, MenuTextsAreNumberedAndShortenedToThirtyCharacters) {
  struct Case {
    std::wstring folder;
    std::wstring text;
  };
  const Case cases[] = {
      {L"/home/ann/src", L"&1 /home/ann/src"},
      {L"/home/ann/projects/corvasta/src/engine", L"&1 /.../corvasta/src/engine"},
      {L"/home/ann/a-folder-name-longer-than-thirty-characters", L"&1 a-folder-name-longer-than-t..."},
      {L"/home/ann/R&D/samples/texts/old", L"&1 /.../ann/R&&D/samples/texts/old"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecentFolderList::menu_text(0, c.folder), c.text);
    // The limit applies to the abbreviation, so the doubled & can make the menu text itself
    // longer.
    EXPECT_LE(RecentFolderList::abbreviate(c.folder).size(), RecentFolderList::display_length);
  }
}

}  // namespace
}  // namespace corvasta
