// The update folder on its own: which names it accepts, and that an upload becomes visible only
// whole and within its limit.
#include "update_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using silva::gateway::is_release_file_name;
using silva::gateway::UpdateStore;
namespace fs = std::filesystem;

// Makes a unique temporary folder through mkdtemp, which rewrites the XXXXXX in place (hence the
// mutable pattern), and removes it with its contents when destroyed.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "silva-update-store-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Every file of the folder, hidden ones too.
    int count() const { return static_cast<int>(std::distance(fs::directory_iterator(path_), {})); }

private:
    fs::path path_;
};

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 128 characters are accepted and 129 are not. Separators, a drive colon, a leading dot, control
// bytes, an embedded NUL and non-ASCII letters are all refused.
TEST(ReleaseFileName, OnlyPlainNamesInsideTheFolder) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"Silvanor_1.2.3.4.zip", true},
        {"a-b_c.d", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x.zip", false},
        {".hidden", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:x.zip", false},
        {"x.zip\n", false},
        {std::string("a\0b", 3), false},
        {"имя.zip", false},
        {std::string(129, 'a'), false},
        {std::string(128, 'a'), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_release_file_name(c.name), c.accepted) << c.name;
    }
}

TEST(UpdateStore, UploadAppearsOnlyWhenCommitted) {
    Folder folder;
    UpdateStore store(folder.path(), 1000);
    {
        UpdateStore::Upload upload(store, "a.zip");
        ASSERT_TRUE(upload.is_open()) << upload.error();
        ASSERT_TRUE(upload.write("hello ", 6));
        ASSERT_TRUE(upload.write("world", 5));
        // Before commit the name is not found, even though the data has been written.
        EXPECT_FALSE(store.find("a.zip"));
        ASSERT_TRUE(upload.commit()) << upload.error();
    }
    ASSERT_TRUE(store.find("a.zip"));
    EXPECT_EQ(read_file(*store.find("a.zip")), "hello world");
    // A count of one shows that no temporary file remains beside the committed one.
    EXPECT_EQ(folder.count(), 1);
}

TEST(UpdateStore, OversizedOrAbandonedUploadKeepsThePreviousFileAndLeavesNothing) {
    Folder folder;
    UpdateStore store(folder.path(), 10);
    {
        UpdateStore::Upload first(store, "a.zip");
        ASSERT_TRUE(first.write("old", 3));
        ASSERT_TRUE(first.commit());
    }
    {
        UpdateStore::Upload big(store, "a.zip");
        ASSERT_TRUE(big.write("123456", 6));
        // With a limit of 10, 6 + 5 = 11 bytes goes over, so the second write is refused and the
        // upload is marked too large.
        EXPECT_FALSE(big.write("78901", 5));
        EXPECT_TRUE(big.too_large());
        // An upload that grew too large cannot be committed.
        EXPECT_FALSE(big.commit());
    }
    {
        UpdateStore::Upload abandoned(store, "a.zip");
        ASSERT_TRUE(abandoned.write("new", 3));
        // Gone without commit: the connection broke.
    }
    // Neither the oversized upload nor the abandoned one replaced the committed "old".
    EXPECT_EQ(read_file(*store.find("a.zip")), "old");
    // Neither failed upload left its temporary file behind.
    EXPECT_EQ(folder.count(), 1);
}

TEST(UpdateStore, FindsOnlyFilesUnderPlainNames) {
    Folder folder;
    fs::create_directory(folder.path() / "sub");
    std::ofstream(folder.path() / ".upload-abc") << "partial";
    UpdateStore store(folder.path(), 10);
    // find refuses a folder, a hidden temporary name, a path that leaves and re-enters the folder,
    // and a name with no file.
    EXPECT_FALSE(store.find("sub"));
    EXPECT_FALSE(store.find(".upload-abc"));
    EXPECT_FALSE(store.find("../" + folder.path().filename().string() + "/.upload-abc"));
    EXPECT_FALSE(store.find("missing.zip"));
}

} // namespace
