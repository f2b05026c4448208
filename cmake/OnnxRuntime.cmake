# Finds the ONNX Runtime headers and shared library inside the npm package
# that scripts/setup.sh unpacked, and defines the imported target onnxruntime.
set(_ort_hint "")
if(EXISTS "${FRONDEL_CACHE}/onnxruntime.path")
  file(READ "${FRONDEL_CACHE}/onnxruntime.path" _ort_hint)
  string(STRIP "${_ort_hint}" _ort_hint)
endif()
file(GLOB_RECURSE _ort_header "${_ort_hint}/*/onnxruntime_cxx_api.h")
file(GLOB _ort_lib "${_ort_hint}/package/Plugins/Linux/x64/libonnxruntime.so")
if(NOT _ort_header OR NOT _ort_lib)
  message(FATAL_ERROR "ONNX Runtime not found under '${_ort_hint}': run scripts/setup.sh")
endif()
list(GET _ort_header 0 _ort_header)
list(SORT _ort_lib)
list(GET _ort_lib 0 _ort_lib_first)
get_filename_component(ORT_INCLUDE_DIR "${_ort_header}" DIRECTORY)
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION "${_ort_lib_first}"
  INTERFACE_INCLUDE_DIRECTORIES "${ORT_INCLUDE_DIR}")
message(STATUS "ONNX Runtime: ${_ort_lib_first}")
