// The update folder of the gateway: release archives that programs download
// and that administrators publish. Names are checked before they touch the
// file system; an upload becomes visible only when it is complete.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace silva::gateway {

// A plain file name of the update folder: letters, digits, ".", "_", "-",
// not beginning with "." (no hidden files, no "..") and without folders.
bool is_release_file_name(std::string_view name);

class UpdateStore {
public:
    UpdateStore(std::filesystem::path folder, std::size_t max_upload);

    const std::filesystem::path& folder() const { return folder_; }
    std::size_t max_upload() const { return max_upload_; }

    // The path of a stored release, or nothing for a bad name or a missing file.
    std::optional<std::filesystem::path> find(std::string_view name) const;

    // One upload in progress: written to a temporary file in the folder and
    // renamed over the target only by commit(), so a reader never sees half an
    // archive and a failed upload leaves the previous file in place.
    class Upload {
    public:
        Upload(const UpdateStore& store, std::string name);
        ~Upload();
        Upload(const Upload&) = delete;
        Upload& operator=(const Upload&) = delete;

        bool is_open() const { return fd_ >= 0; }
        // False when the write failed or the size limit was passed.
        bool write(const char* data, std::size_t length);
        bool too_large() const { return too_large_; }
        std::size_t size() const { return size_; }
        // Flushes, closes and renames over the target; false on any failure.
        bool commit();
        const std::string& error() const { return error_; }

    private:
        void discard();

        const UpdateStore& store_;
        std::string name_;
        std::string temp_path_;
        int fd_ = -1;
        std::size_t size_ = 0;
        bool too_large_ = false;
        std::string error_;
    };

private:
    std::filesystem::path folder_;
    std::size_t max_upload_;
};

} // namespace silva::gateway
