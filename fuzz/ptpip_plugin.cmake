# libFuzzer targets for what the network plug-in reads from the LAN: SSDP
# replies (with the MAC address in the USN) and UPnP device descriptions.
set(ptpip_plugin_fuzz_dir ${PROJECT_SOURCE_DIR}/plugins/ptp-ip/fuzz)
pictavo_add_fuzzer(fuzz_ptpip_ssdp_reply SOURCES ${ptpip_plugin_fuzz_dir}/FuzzSsdpReply.cpp LIBS ptpip_plugin_core)
pictavo_add_fuzzer(fuzz_ptpip_upnp_description SOURCES ${ptpip_plugin_fuzz_dir}/FuzzDeviceDescription.cpp LIBS ptpip_plugin_core)
