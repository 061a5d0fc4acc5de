// A set's INs that are folders, listed into the images they hold.
#include "front/folders.h"

#include <algorithm>

#include "common/paths.h"
#include "common/text.h"
#include "front/formats.h"
#include "system/system.h"

namespace {

// Expands a set's INs into one flat list of files. setFilesOf walks them in order and hands each
// directory to takeFolder, which appends its images, sorted, where the folder stood. What is
// passed over is only counted, for passedOver to put into words. Each refusal is pushed together
// with its folder, so refused and refusedFolders match index by index.
void takeFolder(const std::string &folder, SetFiles *set) {
  std::vector<std::string> names;
  Result r = listFolder(folder, &names);
  if (!r.ok()) {
    set->refused.push_back(r);
    set->refusedFolders.push_back(folder);
    return;
  }
  std::sort(names.begin(), names.end());
  FolderTaken taken;
  taken.folder = folder;
  const std::string within = pathWithin(folder);
  for (const std::string &name : names) {
    const std::string path = within + name;
    Result why;
    const InputFormat *image = imageNamedBy(name);
    // The dot is tested first, so a hidden directory counts as hidden; a directory named a.png
    // counts as a subfolder, not an image.
    if (name[0] == '.') {
      ++taken.hidden;
    } else if (kindOf(path, &why) == PathKind::Directory) {
      ++taken.subfolders;
    } else if (image == nullptr || !reads(Job::Convert, *image)) {
      ++taken.others;
    } else {
      ++taken.images;
      set->files.push_back(path);
    }
  }
  // Such a folder still joins folders below, with its counts.
  if (taken.images == 0) {
    set->refused.push_back(Result::refused("holds no image that convert reads: no file named " +
                                           imageExtensionsReadBy(Job::Convert) + " (in any case)"));
    set->refusedFolders.push_back(folder);
  }
  set->folders.push_back(taken);
}

}  // namespace

std::string FolderTaken::passedOver() const {
  std::vector<std::string> parts;
  if (others != 0) parts.push_back(counted(others, "file", "files") + " not named as an image convert reads");
  if (hidden != 0) parts.push_back(counted(hidden, "hidden file", "hidden files"));
  if (subfolders != 0) parts.push_back(counted(subfolders, "subfolder", "subfolders"));
  if (parts.empty()) return "";
  std::string text = "passed over ";
  for (size_t i = 0; i < parts.size(); ++i) {
    // Three parts give "a, b and c", two give "a and b".
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

SetFiles setFilesOf(const std::vector<std::string> &ins) {
  SetFiles set;
  for (const std::string &in : ins) {
    Result why;
    // A "-" is kept as given, even where a directory has that name.
    if (in != "-" && kindOf(in, &why) == PathKind::Directory) {
      takeFolder(in, &set);
    } else {
      set.files.push_back(in);
    }
  }
  return set;
}
