# The build settings of the host, shared by the Linux and the Windows build.
# Defaults are the product's identity in contract/product.json; a deployment
# overrides any of them as a CMake cache entry (-DLIRRA_SYNC_ORIGIN=...).
set(LIRRA_IDENTIFIER ${LIRRA_CONTRACT_IDENTIFIER} CACHE STRING "Application identifier")
set(LIRRA_SITE_DOMAIN ${LIRRA_CONTRACT_SITE_DOMAIN} CACHE STRING "Product web site domain (open_url prefix)")
set(LIRRA_SUPPORT_MAIL ${LIRRA_CONTRACT_SUPPORT_MAIL} CACHE STRING "Support mail address (open_url prefix)")
# The environment variable LIRRA_SYNC_ORIGIN replaces the contract's origin in
# both the page's build (web/build.mjs) and this one, so the page and the
# host's page policy always name the same service.
set(LIRRA_SYNC_ORIGIN_DEFAULT ${LIRRA_CONTRACT_SYNC_ORIGIN})
if(DEFINED ENV{LIRRA_SYNC_ORIGIN})
  set(LIRRA_SYNC_ORIGIN_DEFAULT $ENV{LIRRA_SYNC_ORIGIN})
endif()
set(LIRRA_SYNC_ORIGIN ${LIRRA_SYNC_ORIGIN_DEFAULT} CACHE STRING "Built-in sync service origin (see contract/product.json)")
set(LIRRA_DEV_SERVER_PORT ${LIRRA_CONTRACT_DEV_SERVER_PORT} CACHE STRING "Local development server port (policy)")
set(LIRRA_DEV_SYNC_PORT ${LIRRA_CONTRACT_DEV_SYNC_PORT} CACHE STRING "Local development sync service port (policy)")
set(LIRRA_UPDATE_ENDPOINT "${LIRRA_CONTRACT_UPDATE_ENDPOINT}" CACHE STRING "Release manifest address for updates")
set(LIRRA_UPDATE_PUBKEY "${LIRRA_CONTRACT_UPDATE_PUBKEY}" CACHE STRING "minisign public key of release installers")
