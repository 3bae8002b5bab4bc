#pragma once

#include "FileDescriptor.h"

#include <memory>
#include <string>

// The file the demo keeps its picture of the room in, rewritten while the
// robot cleans. Each write of a regular file goes to a temporary file in the
// same folder, renamed over the old picture, so that a viewer that reloads
// the file never reads half a picture; a path that names something else (a
// device, a FIFO) is written in place, since renaming over it would replace
// it. Not thread-safe.
class PictureFile {
public:
    // Checks at once that the picture can be written there, so that a path
    // that cannot fails before the robot starts. Throws std::runtime_error
    // ("cannot write the picture to 'PATH'") when it cannot.
    explicit PictureFile(std::string path);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    PictureFile(PictureFile&&) = delete;
    PictureFile& operator=(PictureFile&&) = delete;

    // Replaces the picture with `document`; the same error as above when it
    // cannot, and the old picture, if any, stays whole.
    void write(const std::string& document);

private:
    [[noreturn]] void fail() const;
    void replace(const std::string& document) const;

    std::string path;
    std::string temporary;                  // in the picture's folder
    std::unique_ptr<FileDescriptor> device; // set when the path is no regular file
};
