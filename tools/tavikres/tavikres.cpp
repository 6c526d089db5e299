// tavikres: builds, lists, checks and takes apart the show's resource
// archive. See kHelp below, and ResManifest.h, ResDots.h, ResSprites.h and
// ResObject.h for the file forms.
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "tools/tavikres/ResCommands.h"
#include "tools/tavikres/ResError.h"

namespace {

// Printed exactly as it stands, starting right after the opening parenthesis, so there is no blank
// first line. The text may hold parentheses and quotes, but a closing parenthesis directly before
// a double quote would end the string early. Its numbers are typed by hand: the default quality 90
// repeats kDefaultJpegQuality and the radius 798 repeats kAutoScaleRadius, so a change to either
// constant has to be made here as well.
constexpr const char* kHelp = R"(usage:
  tavikres pack MANIFEST OUT.res   build an archive from a manifest
  tavikres info ARCHIVE            list every record: slot, kind, sizes, picture
                                   dimensions, frame counts, mesh counts
  tavikres check ARCHIVE           list every break of the loader's rules and of
                                   what the scenes need, one per line; exit 1 if any
  tavikres unpack ARCHIVE DIR      write every record to files plus DIR/manifest.txt,
                                   which pack turns back into the same archive
  tavikres needs                   list what the show needs of every record:
                                   picture heights, frame counts, the mesh's reach
  tavikres --help | --version

Manifest: one line per slot, any order ('#' comments; paths relative to the
manifest; records are written in catalogue order):
  picture K FILE [quality=Q] [fit=F [align=A]] [tag=T]
                                       K = 0..16, 20..31. 640 pixels wide, or
                                       fit= scales it (below). A JPEG without
                                       quality= is stored unchanged when the show
                                       takes it as it is (without fit= it must
                                       be such a JPEG); anything else (PNG, a
                                       CMYK or EXIF-turned JPEG, one fit= had to
                                       scale, ...) is encoded as baseline colour
                                       JPEG at quality Q (default 90),
                                       transparency over black.
  dots D FILE|FOLDER [fit=F [align=A]] D = 0..11. A text-form file, or a folder of
                                       106x80 or 636x480 frame images (brightness
                                       quarters: empty, sprite 1, 2, 3); fit= takes
                                       frame images of other sizes to 106x80.
  sprites dot|red FILE [size=WxH,WxH,WxH] [tag=T]
                                       three sprites side by side in one image
                                       (black = transparent), or a raw .bin.
  texture FILE [tag=T]                 a 256x256 image, or a raw .bin payload.
  object FILE [scale=auto|S] [tag=T]   a Wavefront OBJ (triangulated; auto keeps
                                       whole-number coordinates that already fit,
                                       otherwise fits radius 798 in the xz-plane),
                                       or a raw .v3d/.bin body.
Blob records get the tag 0x??4B5654 (byte 3 = record step) unless tag= says.

Fitting an image of another size into its box (a picture shown whole: 640x480;
a picture that scrolls: 640 x the rows its scenes need, see needs; a dot frame:
106x80 cells):
  fit=cover     scale to fill the box, crop what sticks out
  fit=contain   scale to fit inside the box, black bars
  fit=width     scale to the box's width; a picture shown whole keeps its
                height, a scrolling picture or a dot frame is padded with black
                or cropped to the box's height
  align=top|centre|bottom
                the rows a crop keeps, where padding puts the image (columns
                are always centred). Default: centre; for a scrolling picture
                the end its scroll comes to rest on (top for the upward
                scrolls, bottom for the downward ones).

Dot text form: "frame N" lines (N from 0), each followed by up to 80 rows of
up to 106 cells ('.' empty, 1..3 sprite); "frame N same" repeats the previous
frame; "frame N packed" is followed by the stored bytes in hexadecimal.

Exit status: 0 done, 1 bad input or (check) breaks found, 2 usage.
)";

// Hands back the exit status so that a caller can report and leave in one return statement. The
// message goes to stderr, which keeps stdout for a command's own output.
int Usage(const char* why) {
  std::cerr << "tavikres: " << why << "\n(tavikres --help for usage)\n";
  return tavik::kExitUsage;
}

}  // namespace

// Picks the command by its exact, case-sensitive name and passes on the status its Run function
// returns. Each command tests its argument count before any work starts; argc also counts the
// program and the command, so two operands make 4.
int main(int argc, char** argv) {
  // Has to precede the read of argv[1], which is a null pointer when argc is 1, and a std::string
  // must not be built from null.
  if (argc < 2) return Usage("no command");
  const std::string command = argv[1];
  // Help and version look at the first argument alone and ignore further ones, unlike the commands
  // below.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kHelp;
    return tavik::kExitOk;
  }
  if (command == "--version") {
    std::cout << "tavikres " << TAVIK_VERSION << "\n";
    return tavik::kExitOk;
  }
  // Errors thrown anywhere below a Run call, such as the ResError of a bad size= option during
  // pack, end here as one line on stderr.
  try {
    if (command == "pack") {
      if (argc != 4) return Usage("pack needs MANIFEST and OUT.res");
      return tavik::RunPack(argv[2], argv[3], std::cout, std::cerr);
    }
    if (command == "info") {
      if (argc != 3) return Usage("info needs ARCHIVE");
      return tavik::RunInfo(argv[2], std::cout);
    }
    // The returned status matters as much as the list: according to the help text, 1 means that
    // breaks were found.
    if (command == "check") {
      if (argc != 3) return Usage("check needs ARCHIVE");
      return tavik::RunCheck(argv[2], std::cout);
    }
    // Works from no archive, so even one operand is a usage error.
    if (command == "needs") {
      if (argc != 2) return Usage("needs takes no arguments");
      return tavik::RunNeeds(std::cout);
    }
    if (command == "unpack") {
      if (argc != 4) return Usage("unpack needs ARCHIVE and DIR");
      return tavik::RunUnpack(argv[2], argv[3], std::cout, std::cerr);
    }
    // The joined string is a temporary that lives until the full expression ends, so the pointer
    // stays valid while Usage prints it.
    return Usage(("unknown command '" + command + "'").c_str());
  } catch (const tavik::ResError& e) {
    std::cerr << "tavikres: " << e.what() << '\n';
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler must stand before the general
    // one, which would otherwise take it and print the library's own wording.
    std::cerr << "tavikres: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "tavikres: " << e.what() << '\n';
  }
  // Reached only after a handler, since every path through the try block returns. A check that
  // throws therefore exits with the same status as other failed commands, and the message on
  // stderr tells why.
  return tavik::kExitBroken;
}
