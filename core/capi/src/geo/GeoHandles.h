// The library objects behind the geometry handles.
#pragma once

#include "corvane/wn.h"
#include "frame/Handles.h"

#include "wn/Mask3dPaint.h"
#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"
#include "wn/geo/MeshBuilder.h"

struct wn_Geo {
    wn::geo::Geo geo;
};

struct wn_Mesh {
    wn::geo::Mesh mesh;
};

// Points and faces only: normals and UVs stay of kind none.
struct wn_MeshBuilder {
    wn::geo::MeshBuilder builder;
};

// The painter works on a copy of its own; later changes of the host's geometry do not reach it.
struct wn_Mask3dPaint {
    explicit wn_Mask3dPaint(wn::geo::Geo const& source) : geo(source), painter(source) {}

    wn::geo::Geo geo;
    wn::Mask3dPaint painter;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_Geo);
WN_C_HANDLE_NAME(wn_Mesh);
WN_C_HANDLE_NAME(wn_MeshBuilder);
WN_C_HANDLE_NAME(wn_Mask3dPaint);
} // namespace wn::c::detail
