# Shared by ./test, ./run, ./bench and ./fuzz: installs what the project needs when it is missing.

# Packages building and running the viewer needs; later folders add theirs to this list. Qt Multimedia plays sounds
# and videos through its FFmpeg backend (libqt6multimedia6, pinned by QT_MEDIA_BACKEND) and a video's size and length
# are read with libavformat; the 3-D viewer renders VRML with Coin in Qt's OpenGL widget. The process diagram writes
# enhanced metafiles with libEMF, reads them as backgrounds through libemf2svg and QtSvg, and TIFF backgrounds through
# Qt's image format plugins.
HALVO_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libgl-dev libwmf-dev
  libpugixml-dev zlib1g-dev fonts-liberation fonts-dejavu-core fonts-symbola
  libavformat-dev libqt6multimedia6 libqt6multimediawidgets6 libqt6opengl6-dev libcoin-dev libgl1-mesa-dri
  libemf-dev libemf2svg-dev qt6-svg-dev qt6-image-formats-plugins)

# Packages every build of ./test, ./bench and ./fuzz needs: the above, the test, benchmark and fuzz toolchain, and
# what the tests check their output with (the 3-D and video screen tests run on Mesa's software GL under xvfb-run).
HALVO_PACKAGES=("${HALVO_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  python3-html5lib chromium xvfb xauth poppler-utils)

# What ./run needs beyond the build: a virtual display for machines without one, and the GStreamer parts for Qt
# Multimedia's GStreamer backend (WAV and MP3 parsers, the ALSA output), should QT_MEDIA_BACKEND pick it.
HALVO_RUN_PACKAGES=(xvfb xauth gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa)

# What ./bench measures beside the project: unrtf reads the RTF benchmark's file.
HALVO_BENCH_PACKAGES=(unrtf)

halvo_ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# HALVO_JOBS caps the parallel jobs of builds and test runs (several builds sharing one machine).
halvo_jobs() { echo "${HALVO_JOBS:-$(nproc 2>/dev/null || echo 4)}"; }
