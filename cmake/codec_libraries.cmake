# The CHD reader's codec libraries as static imported targets: codecs::lzma, codecs::flac, codecs::zstd.
#
# Linux: Debian's static libraries (liblzma-dev, libflac-dev, libogg-dev, libzstd-dev). Windows: the
# static libraries that tools/windows_codecs.py cross-builds from Debian's source packages into
# FRTOOLS_CODEC_PREFIX (include/, lib/). Either way the programs carry the codecs inside. The
# definitions keep the headers from declaring their functions as imported from a DLL.

if(WIN32)
  set(FRTOOLS_CODEC_PREFIX "${PROJECT_SOURCE_DIR}/build-deps/mingw64" CACHE PATH
      "Prefix of the cross-built codec libraries (tools/windows_codecs.py makes it)")
endif()

# Defines codecs::NAME on the static library LIBRARY_FILE (a file name such as liblzma.a) whose
# headers include HEADER; fails the configuration, naming what is missing, when either is not there.
function(frtools_codec_library name library_file header)
  if(WIN32)
    set(library "${FRTOOLS_CODEC_PREFIX}/lib/${library_file}")
    set(include_dir "${FRTOOLS_CODEC_PREFIX}/include")
    if(NOT EXISTS "${library}" OR NOT EXISTS "${include_dir}/${header}")
      message(FATAL_ERROR "No ${library_file} or ${header} under FRTOOLS_CODEC_PREFIX (${FRTOOLS_CODEC_PREFIX}): "
                          "bash tools/setup.sh cross-builds the codec libraries there")
    endif()
  else()
    string(TOUPPER "${name}" upper)
    find_library(FRTOOLS_${upper}_LIBRARY NAMES ${library_file})
    find_path(FRTOOLS_${upper}_INCLUDE_DIR NAMES ${header})
    set(library "${FRTOOLS_${upper}_LIBRARY}")
    set(include_dir "${FRTOOLS_${upper}_INCLUDE_DIR}")
    if(NOT library OR NOT include_dir)
      message(FATAL_ERROR "No static ${library_file} or no ${header} found: bash tools/setup.sh installs them")
    endif()
  endif()
  add_library(codecs::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(codecs::${name} PROPERTIES IMPORTED_LOCATION "${library}"
                        INTERFACE_INCLUDE_DIRECTORIES "${include_dir}")
endfunction()

find_package(Threads REQUIRED)

frtools_codec_library(lzma liblzma.a lzma.h)
set_property(TARGET codecs::lzma APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)

frtools_codec_library(flac libFLAC.a FLAC/stream_decoder.h)
set_property(TARGET codecs::flac APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)

frtools_codec_library(zstd libzstd.a zstd.h)

if(NOT WIN32)
  # Debian's libFLAC also reads Ogg FLAC (libogg) and uses libm; its liblzma and libzstd run
  # POSIX threads. The Windows builds have no Ogg, and liblzma's threads are Windows' own.
  frtools_codec_library(ogg libogg.a ogg/ogg.h)
  set_property(TARGET codecs::flac APPEND PROPERTY INTERFACE_LINK_LIBRARIES codecs::ogg m)
  set_property(TARGET codecs::lzma APPEND PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
  set_property(TARGET codecs::zstd APPEND PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
endif()
