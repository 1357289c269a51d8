// Scene save and load under one name; the entry points wait for the scene file code.
#include "data/scene_file.h"

int npSaveScene(NPdata* data, const char* name)
{
	(void)data;
	(void)name;
	return 0;
}

int npLoadScene(NPdata* data, const char* name)
{
	(void)data;
	(void)name;
	return 0;
}
