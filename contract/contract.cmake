# The contract between the host, the page and the sync service (contract/*.json)
# as generated code: lirra_contract.h (commands, events, rules), the service's
# lirra_sync_limits.hpp, and the product's identity as LIRRA_CONTRACT_* variables.
# Included before project(), so that the project's version is the contract's.
# CMake configures again, and so regenerates, whenever a contract file changes.
include_guard(GLOBAL)
set(LIRRA_CONTRACT_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LIRRA_CONTRACT_OUT ${CMAKE_BINARY_DIR}/contract)
find_program(LIRRA_NODE NAMES node nodejs REQUIRED)
file(GLOB LIRRA_CONTRACT_SOURCES ${LIRRA_CONTRACT_DIR}/*.json ${LIRRA_CONTRACT_DIR}/generate.mjs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LIRRA_CONTRACT_SOURCES})
execute_process(
  COMMAND ${LIRRA_NODE} ${LIRRA_CONTRACT_DIR}/generate.mjs --cpp ${LIRRA_CONTRACT_OUT}
  RESULT_VARIABLE LIRRA_CONTRACT_RESULT)
if(NOT LIRRA_CONTRACT_RESULT EQUAL 0)
  message(FATAL_ERROR "contract/generate.mjs failed: see its message above")
endif()
include(${LIRRA_CONTRACT_OUT}/contract.cmake)
