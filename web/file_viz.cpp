// The directory-tree view and the browser launch; their entry points wait for the code.
#include "web/file_viz.h"

int npFileVizDir(const char* path, NPnode* parent, int count, NPdata* data)
{
	(void)path;
	(void)parent;
	(void)count;
	(void)data;
	return 0;
}

void npBrowse(NPdata* data)
{
	(void)data;
}

void npOpenNodeFile(NPdata* data)
{
	(void)data;
}
