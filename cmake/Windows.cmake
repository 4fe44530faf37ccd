# The Windows build, cross-compiled with cmake/mingw-w64-x86_64.cmake. The shared layers come
# from their own folders, unchanged; the Windows side of platform/ and the Win32 windows replace
# the Linux adapters and the Qt classes.
set(CMAKE_EXECUTABLE_SUFFIX .exe)

add_subdirectory(platform/win32)
add_subdirectory(mpegaudio)
add_subdirectory(player)
add_subdirectory(saver/settings)
add_subdirectory(settings_app_win32)

add_executable(mpadec tools/mpadec/main.cpp)
target_link_libraries(mpadec PRIVATE sound_reader platform_core)
target_compile_definitions(mpadec PRIVATE GLIMMORA_VERSION="${PROJECT_VERSION}")
glimmora_warnings(mpadec)

if(GLIMMORA_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
