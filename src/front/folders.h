// The INs of a set that are folders: each stands for the images in it, by
// the extensions of the tables of formats (not its subfolders, nor what
// its hidden names hold), sorted by name; what else it holds is passed
// over, and counted, so that the command can say so.
#ifndef MKQEL_FRONT_FOLDERS_H
#define MKQEL_FRONT_FOLDERS_H

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"

// A folder among the INs: the images taken from it, and what was passed
// over.
struct FolderTaken {
  std::string folder;
  size_t images = 0;
  size_t subfolders = 0;
  size_t hidden = 0;  // names that begin with a dot
  size_t others = 0;  // names with no extension of an image convert reads
  // "passed over 2 files not named as an image convert reads and 1
  // subfolder", or "" where nothing was.
  std::string passedOver() const;
};

struct SetFiles {
  std::vector<std::string> files;    // every IN, each folder's images in its place
  std::vector<FolderTaken> folders;  // the folders, in the INs' order
  // A folder that cannot be listed, or that holds no image convert reads,
  // each about its folder: nothing is written.
  std::vector<Result> refused;
  std::vector<std::string> refusedFolders;
};
// The files of the INs `ins` as given to convert -o DIR.
SetFiles setFilesOf(const std::vector<std::string> &ins);

#endif
