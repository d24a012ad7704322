# Precompiled headers: the standard library's, Qt's and the test framework's
# headers are parsed once per build instead of once per source, which is most
# of a Debug build's compile time. Each kind has one donor target whose header
# the others reuse, so a build makes four precompiled headers in all.
#
# A precompiled header serves only sources compiled with the same code model:
# the libraries' (-fPIC) and the test executables' are made apart.
option(KV_PCH "Precompiled standard, Qt and test framework headers" ON)

set(KV_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# The donor of the core libraries' header and the donor of the GUI libraries'.
if(KV_PCH)
  add_library(kv_pch_std OBJECT ${KV_PCH_DIR}/pchDonor.cpp)
  target_precompile_headers(kv_pch_std PRIVATE ${KV_PCH_DIR}/stdPch.h)
  add_library(kv_pch_qt OBJECT ${KV_PCH_DIR}/pchDonor.cpp)
  target_link_libraries(kv_pch_qt PRIVATE Qt5::Widgets)
  target_precompile_headers(kv_pch_qt PRIVATE ${KV_PCH_DIR}/qtPch.h)
endif()

# kv_use_pch(<std|qt> target...): the targets reuse that kind's header.
function(kv_use_pch kind)
  if(NOT KV_PCH)
    return()
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM kv_pch_${kind})
  endforeach()
endfunction()

# kv_pch_donor(target header): the target makes a header that others reuse.
function(kv_pch_donor target header)
  if(KV_PCH)
    target_precompile_headers(${target} PRIVATE ${KV_PCH_DIR}/${header})
  endif()
endfunction()

# kv_reuse_pch(target donor): the target takes the donor's header.
function(kv_reuse_pch target donor)
  if(KV_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
