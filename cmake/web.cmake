# The browser build (scripts/build-web.sh configures it with Emscripten's
# toolchain): the score and the libraries beneath it, compiled with emcc, over the C
# libraries the script built from Debian's sources into CMAKE_FIND_ROOT_PATH, and
# the web front end (src/driver/web) linked into a static folder, CANOPY_WEB_SITE.
# The same folders and the same layering as the desktop build; what the page cannot
# have (FFmpeg, the desktop's sound outputs, EGL, the folder watch, threads) stays
# out, with small stand-ins in web/ subfolders.
set(CANOPY_WEB_SITE "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page goes")
set(CANOPY_DATA_FROM "" CACHE PATH "The staged data (a normal build's bin/)")
if(NOT CANOPY_DATA_FROM)
  message(FATAL_ERROR "the browser build needs -DCANOPY_DATA_FROM=BUILD/bin with the staged data")
endif()

find_path(CANOPY_WEB_INCLUDE png.h REQUIRED)
foreach(lib z png16 jpeg mpg123 kissfft-float)
  find_library(CANOPY_WEB_LIB_${lib} NAMES ${lib} REQUIRED)
endforeach()

add_compile_options(-Os)
set(src ${PROJECT_SOURCE_DIR}/src)
# Every source sees the GL layer first (src/platform/web_gl/web_gl.h).
set(CANOPY_WEB_GL_HEADER ${src}/platform/web_gl/web_gl.h)

# web_library(NAME FOLDER SOURCES... [LINKS deps...]): as canopy_library, with the
# sources named: the include root holds the library's own folder only.
function(web_library name folder)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${src}/${folder} ${root}/${folder} SYMBOLIC)
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${root})
    target_include_directories(${name} SYSTEM PUBLIC ${CANOPY_WEB_INCLUDE})
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
    if(NOT name STREQUAL canopy_web_gl) # the layer itself calls the emulation
      target_compile_options(${name} PRIVATE -include ${CANOPY_WEB_GL_HEADER})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${arg_LINKS})
  endif()
endfunction()

# sources_of(VAR FOLDER [EXCEPT names...]): the folder's .cpp files less some.
function(sources_of var folder)
  file(GLOB found CONFIGURE_DEPENDS ${src}/${folder}/*.cpp)
  foreach(name ${ARGN})
    list(FILTER found EXCLUDE REGEX "/${name}$")
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

web_library(canopy_facts facts)
# Only what the score needs: no folder watch, whole-file writing, data lookup, typed
# numbers or modules (a page loads no shared library).
sources_of(platform platform file_watch.cpp atomic_file.cpp data_folder.cpp number_text.cpp
  module.cpp)
web_library(canopy_web_gl platform/web_gl SOURCES ${src}/platform/web_gl/web_gl.cpp)
# The layer runs for every vertex the score sends: speed before size there.
target_compile_options(canopy_web_gl PRIVATE -O3)
web_library(canopy_platform platform SOURCES ${platform} LINKS canopy_facts canopy_web_gl)
# No FFmpeg (its module, av_audio): MP3 only, and the page's own resampler.
sources_of(audio audio music_decoder.cpp resample.cpp av_audio.cpp)
web_library(canopy_audio audio SOURCES ${audio} ${src}/audio/web/music_decoder_mp3.cpp
  ${src}/audio/web/resample_linear.cpp
  LINKS canopy_facts canopy_platform ${CANOPY_WEB_LIB_mpg123} ${CANOPY_WEB_LIB_kissfft-float})
web_library(canopy_sound sound SOURCES ${src}/sound/sound_system.cpp ${src}/sound/sound_errors.cpp
  ${src}/sound/web/web_audio_sound.cpp ${src}/sound/sound_in_use.cpp
  LINKS canopy_audio canopy_platform)
# No offscreen framebuffers (EGL) and no text face (FreeType, fontconfig: the window's
# overlay; the page draws its own).
sources_of(graphics graphics offscreen.cpp text_face.cpp)
web_library(canopy_graphics graphics SOURCES ${graphics}
  LINKS canopy_platform ${CANOPY_WEB_LIB_png16} ${CANOPY_WEB_LIB_jpeg} ${CANOPY_WEB_LIB_z})
sources_of(assets assets)
web_library(canopy_assets assets SOURCES ${assets} LINKS canopy_platform)
sources_of(effects effects)
web_library(canopy_effects effects SOURCES ${effects}
  LINKS canopy_facts canopy_graphics canopy_assets canopy_platform)
sources_of(score driver/score)
web_library(canopy_score driver/score SOURCES ${score}
  LINKS canopy_facts canopy_effects canopy_graphics canopy_assets canopy_sound canopy_audio
  canopy_platform)

# The page: canopy.js and canopy.wasm, the data package, and our own HTML (Debian's
# emcc crashes writing its HTML shell).
add_executable(canopy ${src}/driver/web/web_main.cpp)
target_compile_options(canopy PRIVATE -include ${CANOPY_WEB_GL_HEADER})
target_link_libraries(canopy PRIVATE canopy_score canopy_facts canopy_audio canopy_sound
  canopy_platform canopy_web_gl)
set(data_dir ${CANOPY_DATA_FROM}/data)
# The soundtrack beside data/, by the name facts/data_files.h gives it.
file(STRINGS ${src}/facts/data_files.h music_line REGEX "kMusic = ")
string(REGEX REPLACE ".*kMusic = \"([^\"]+)\".*" "\\1" music_name "${music_line}")
# Function names in the WebAssembly and the runtime's checks, for a look at a fault.
option(CANOPY_WEB_DEBUG "Keep function names and the runtime's assertions in the page" OFF)
if(CANOPY_WEB_DEBUG)
  target_link_options(canopy PRIVATE -O0 -g2 -sASSERTIONS=1)
endif()
set_target_properties(canopy PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CANOPY_WEB_SITE})
target_link_options(canopy PRIVATE -Os
  -sLEGACY_GL_EMULATION=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sUSE_GLFW=3
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS
  --pre-js ${src}/sound/web/web_audio.js
  --preload-file ${data_dir}@/data
  "--preload-file=${CANOPY_DATA_FROM}/${music_name}@/${music_name}")
set_property(TARGET canopy APPEND PROPERTY LINK_DEPENDS ${src}/sound/web/web_audio.js
  ${data_dir}/.generated)
file(GLOB page_files CONFIGURE_DEPENDS ${src}/driver/web/page/*)
add_custom_command(TARGET canopy POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${CANOPY_WEB_SITE}/
  VERBATIM)
