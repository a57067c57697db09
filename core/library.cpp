// libCorvaneC is assembled from the core modules' static libraries; this unit only gives the shared
// library a translation unit of its own.
