/* Compiles the declarations as C, so their layout checks hold for C callers too. */
#include "hostsdk/HostSDK.h"

int hostsdk_c_pixel_size(void)
{
    return (int)sizeof(PF_Pixel16);
}
