/*
 * Keeps release archives in one folder. Every name passes is_release_file_name before a path is
 * built, and find serves only regular files. An Upload writes into a hidden file made by mkstemp,
 * which commit fsyncs, closes and renames over the target. Each failure path of Upload ends in
 * discard, which closes the descriptor and unlinks the temporary file, so an upload that fails or
 * is abandoned leaves nothing behind.
 */
#include "update_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace silva::gateway {

bool is_release_file_name(std::string_view name) {
    // The leading-dot check rules out ".", ".." and hidden names such as the upload temporaries,
    // and "/" is not an allowed character, so a name stays inside the folder. For example, "../x"
    // fails here, while "a..b" passes.
    if (name.empty() || name.size() > 128 || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

UpdateStore::UpdateStore(std::filesystem::path folder, std::size_t max_upload)
    : folder_(std::move(folder))
    , max_upload_(max_upload) {}

std::optional<std::filesystem::path> UpdateStore::find(std::string_view name) const {
    if (!is_release_file_name(name)) {
        return std::nullopt;
    }
    std::filesystem::path path = folder_ / std::string(name);
    std::error_code ec;
    // With the error_code form, a missing entry or a file-system error gives false instead of
    // throwing. A folder with that name is also not found.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    return path;
}

UpdateStore::Upload::Upload(const UpdateStore& store, std::string name)
    : store_(store)
    , name_(std::move(name)) {
    // The temporary name begins with "." so that it can never be asked for.
    std::string pattern = (store_.folder() / ".upload-XXXXXX").string();
    // mkstemp replaces the XXXXXX in the buffer itself, which is why pattern is a mutable string
    // that later becomes temp_path_.
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
        error_ = "cannot create a file in " + store_.folder().string() + ": " + std::strerror(errno);
        return;
    }
    // mkstemp creates the file readable by its owner only; 0644 lets other users read the archive
    // once it is renamed.
    fchmod(fd_, 0644);
    temp_path_ = pattern;
}

UpdateStore::Upload::~Upload() {
    discard();
}

void UpdateStore::Upload::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

bool UpdateStore::Upload::write(const char* data, std::size_t length) {
    if (fd_ < 0) {
        return false;
    }
    // Written as a subtraction so the sum cannot overflow; size_ never passes the limit, so the
    // subtraction cannot wrap. Example: with limit 100, size_ 90 and length 11, 11 > 10 is refused
    // and the partial file is removed.
    if (length > store_.max_upload() - size_) {
        too_large_ = true;
        error_ = "upload larger than " + std::to_string(store_.max_upload()) + " bytes";
        discard();
        return false;
    }
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, length);
        // An interrupted write is retried; a short write moves data forward and loops for the
        // rest.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error_ = std::string("write failed: ") + std::strerror(errno);
            discard();
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        size_ += static_cast<std::size_t>(n);
    }
    return true;
}

bool UpdateStore::Upload::commit() {
    if (fd_ < 0) {
        return false;
    }
    // Flushed before the rename, so the target name never points at data that has not been
    // written.
    if (fsync(fd_) != 0 || close(fd_) != 0) {
        fd_ = -1;
        error_ = std::string("cannot flush the upload: ") + std::strerror(errno);
        discard();
        return false;
    }
    fd_ = -1;
    const std::string target = (store_.folder() / name_).string();
    // The temporary file lies in the same folder, so the rename replaces any existing target in
    // one step: a reader sees either the old archive or the new one.
    if (std::rename(temp_path_.c_str(), target.c_str()) != 0) {
        error_ = "cannot rename the upload to " + target + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // With the path cleared, the destructor's discard leaves the renamed file alone.
    temp_path_.clear();
    return true;
}

} // namespace silva::gateway
