// The tables of formats, as the help text and the refusals name them:
// what each job reads, the kinds only told by name, and the codes of the
// refusals that name a kind.
#include "front/formats.h"

#include <gtest/gtest.h>

#include <string>

TEST(Formats, NameWhatEachJobReadsAndTheKindsOnlyToldByName) {
  EXPECT_EQ("a BMP, PNG, GIF, JPEG, WebP, QOI or SVG file", kindsReadBy(Job::Convert));
  EXPECT_EQ("a BMP, PNG, GIF, JPEG, WebP, QOI, SVG or icon source file", kindsReadBy(Job::Show));
  EXPECT_EQ("an icon source file", kindsReadBy(Job::Unpack));
  EXPECT_EQ("TIFF or ICO", kindsToldByName());
}

TEST(Formats, RefuseAKindWithTheCodeOfWhatIsWrong) {
  const Result tiff = notReadBy(Job::Convert, kTiffInput);
  EXPECT_EQ(Result::Code::NotRead, tiff.code);
  EXPECT_EQ(0u, tiff.describe().find("is a TIFF image, which qeltool does not read; convert reads "));
  const Result jpeg = notReadBy(Job::Unpack, kJpegInput);
  EXPECT_EQ(Result::Code::NotRead, jpeg.code);
  EXPECT_EQ(0u, jpeg.describe().find("is a JPEG image, not an icon source; unpack reads "));
  EXPECT_EQ(Result::Code::NotRead, notReadBy(Job::Unpack, kBmpInput).code);
  EXPECT_EQ(Result::Code::NotRead, notReadBy(Job::Convert, kIconSourceInput).code);
  const Result missing = unavailable(kPngOutput, Result::About::Output);
  EXPECT_EQ(Result::Kind::Unsupported, missing.kind);
  EXPECT_EQ(Result::Code::Unavailable, missing.code);
  EXPECT_EQ(Result::About::Output, missing.about);
  EXPECT_EQ(0u, missing.describe().find("this qeltool was built without PNG support"));
}
