// What the test plug-in records, shared between the plug-in and the tests that load it.
#pragma once

#include "hostsdk/HostSDK.h"

#include <stdexcept>
#include <thread>

struct TestPluginState {
    SPBasicSuite* basic = nullptr;
    AEGP_PluginID pluginId = 0;
    char appVersion[64] = {};
    int idleTicks = 0;
    int deaths = 0;
    std::thread::id renderThread;
    A_long renderTime = -1;
    PF_FixedPoint clickInComp{};
    // Arbitrary values ("notes"): every one made (New, Copy, Unflatten, Interpolate) and disposed.
    int noteCopies = 0, noteDisposals = 0, notesMade = 0, interpolations = 0;
    bool throwInRender = false; // Smart Render fails with a C++ exception
};

// Block of a generic call: the test's function runs inside command 17 with that command's records.
struct TestGenericBlock {
    void (*run)(void* context, PF_InData* in, PF_OutData* out, PF_ParamDef** params);
    void* context;
    PF_Err result = PF_Err_NONE; // what the command returns after the block ran
};
