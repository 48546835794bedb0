# Shared by ./test, ./run, ./bench and ./fuzz: installs what the project needs when it is missing.

# Packages building and running the viewer needs; later folders add theirs to this list.
HALVO_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libgl-dev libwmf-dev
  libpugixml-dev zlib1g-dev fonts-liberation fonts-dejavu-core fonts-symbola)

# Packages every build of ./test, ./bench and ./fuzz needs: the above, the test, benchmark and fuzz toolchain, and
# what the tests check their output with.
HALVO_PACKAGES=("${HALVO_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  python3-html5lib chromium poppler-utils)

# What ./run needs beyond the build: a virtual display for machines without one, and the GStreamer parts Qt
# Multimedia plays sounds with (WAV and MP3 parsers, the ALSA output).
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
