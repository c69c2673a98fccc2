# The libraries of the browser build (scripts/web.sh builds them into build/web-deps/prefix):
# imported targets under the names the native build finds, so the engine links the same way.
if(NOT SA_WEB_DEPS)
  message(FATAL_ERROR "the browser build needs SA_WEB_DEPS (scripts/web.sh sets it)")
endif()
set(_inc ${SA_WEB_DEPS}/include)
set(_lib ${SA_WEB_DEPS}/lib)

function(sa_web_target name)
  cmake_parse_arguments(T "" "" "INCLUDES;LIBS;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(T_INCLUDES)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${T_INCLUDES}")
  endif()
  if(T_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${T_LIBS}")
  endif()
  if(T_OPTIONS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${T_OPTIONS}")
  endif()
endfunction()

# no threads in the page: the engine's work is all on the main thread there
sa_web_target(Threads::Threads)
sa_web_target(PkgConfig::SQLITE3 INCLUDES ${_inc} LIBS ${_lib}/libsqlite3.a)
sa_web_target(pugixml::pugixml INCLUDES ${_inc} LIBS ${_lib}/libpugixml.a)
sa_web_target(nlohmann_json::nlohmann_json INCLUDES ${_inc})
sa_web_target(CLI11::CLI11 INCLUDES ${_inc})
sa_web_target(SDL2::SDL2 INCLUDES ${_inc} LIBS ${_lib}/libSDL2.a)
# <SDL.h> is SDL2's: a plain -I, searched before emscripten's own SDL 1 headers (a system folder)
set_target_properties(SDL2::SDL2 PROPERTIES INTERFACE_COMPILE_OPTIONS "-I${_inc}/SDL2")
sa_web_target(PkgConfig::BULLET INCLUDES ${_inc}/bullet
  LIBS "${_lib}/libBulletDynamics.a;${_lib}/libBulletCollision.a;${_lib}/libLinearMath.a")
set(RECAST_INCLUDE_DIR ${_inc}/recastnavigation)
set(RECAST_LIBRARY ${_lib}/libRecast.a)
set(DETOUR_LIBRARY ${_lib}/libDetour.a)
set(DETOUR_CROWD_LIBRARY ${_lib}/libDetourCrowd.a)
sa_web_target(ZLIB::ZLIB INCLUDES ${_inc} LIBS ${_lib}/libz.a)
# the page's fetch() instead of libcurl (engine/net/HttpClientFetch.cpp)
sa_web_target(CURL::libcurl)
sa_web_target(PkgConfig::GLESV2 OPTIONS "-sUSE_WEBGL2=1;-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2")
sa_web_target(PkgConfig::STB INCLUDES ${_inc}/stb LIBS ${_lib}/libstb.a)

# Debian 12's emscripten (3.1.6) has clang 14 with libc++ 13: coroutines in the experimental
# namespace (engine/routine/Coroutine.h picks them), and wasm tail calls for their symmetric
# transfer (asyncify cannot take those, so the frame loop is a browser callback instead).
add_compile_options(-mtail-call -Wno-deprecated-experimental-coroutine)
add_link_options(-mtail-call)
