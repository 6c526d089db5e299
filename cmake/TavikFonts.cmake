# The two faces of the show: DejaVu Sans for the dialogs' texts and DejaVu
# Sans Bold for their captions and for the lettering the content generator
# paints into the pictures, so another face would change the show itself.
# The generator reads the bold face from here; an install copies both beside
# the show, where the program finds them when the system's fontconfig does
# not (the program looks them up when it starts). Found through fontconfig,
# then in the usual font folders; the cache entries TAVIK_FONT_REGULAR and
# TAVIK_FONT_BOLD name the files and can be set by hand.
find_program(TAVIK_FC_MATCH fc-match)

# tavik_find_font(VAR PATTERN FILE): VAR is the path of FILE, the face that
# the fontconfig PATTERN names.
function(tavik_find_font var pattern file)
  if(${var})
    return()
  endif()
  if(TAVIK_FC_MATCH)
    execute_process(COMMAND ${TAVIK_FC_MATCH} --format=%{file} ${pattern}
                    OUTPUT_VARIABLE matched RESULT_VARIABLE failed ERROR_QUIET)
    # fontconfig answers every pattern with its nearest font: only the very
    # face asked for will do.
    get_filename_component(name "${matched}" NAME)
    if(NOT failed AND name STREQUAL file AND EXISTS "${matched}")
      set(${var} "${matched}" CACHE FILEPATH "The font file ${file}" FORCE)
      return()
    endif()
  endif()
  find_file(${var} ${file}
    PATHS $ENV{HOME}/.local/share/fonts $ENV{HOME}/.fonts /usr/local/share/fonts /usr/share/fonts
    PATH_SUFFIXES truetype/dejavu dejavu TTF truetype
    DOC "The font file ${file}"
    NO_DEFAULT_PATH)
endfunction()

tavik_find_font(TAVIK_FONT_REGULAR "DejaVu Sans:style=Book" DejaVuSans.ttf)
tavik_find_font(TAVIK_FONT_BOLD "DejaVu Sans:style=Bold" DejaVuSans-Bold.ttf)
# Without them the content generator is left out; a full build (with the
# platform) needs both.
foreach(font IN ITEMS TAVIK_FONT_REGULAR TAVIK_FONT_BOLD)
  if(${font})
    message(STATUS "${font}: ${${font}}")
  elseif(TAVIK_PLATFORM)
    message(FATAL_ERROR "${font}: DejaVu Sans not found: install fonts-dejavu-core "
                        "(scripts/install-deps.sh) or set -D${font}=FILE")
  else()
    message(STATUS "${font}: not found (fonts-dejavu-core)")
  endif()
endforeach()
