// libCorvanePlugin is assembled from the plug-in modules' static libraries; this unit only gives the
// shared library a translation unit of its own.
