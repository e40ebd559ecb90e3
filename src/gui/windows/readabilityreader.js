// Runs in the ticker's own script world, on a blank page of its own whose
// address is the article's. The downloaded page is parsed into a document that
// has no window: none of its scripts run and nothing of it is loaded. Mozilla's
// Readability finds the article in it; its body is then cleared of everything
// active before it leaves here, and every address in it is made absolute.
(function (html) {
  'use strict';
  const doc = new DOMParser().parseFromString(html, 'text/html');
  if (!isProbablyReaderable(doc))
    return null;
  const article = new Readability(doc, { serializer: (element) => element }).parse();
  if (!article || !article.content)
    return null;
  const body = article.content;

  const dropped = ['script', 'noscript', 'template', 'style', 'link', 'meta', 'base', 'iframe', 'frame',
                   'frameset', 'object', 'embed', 'applet', 'param', 'form', 'input', 'button', 'select',
                   'textarea', 'option', 'svg', 'math', 'canvas', 'dialog', 'portal', 'video', 'audio', 'track'];
  for (const element of Array.from(body.querySelectorAll(dropped.join(','))))
    element.remove();

  const kept = new Set(['href', 'src', 'srcset', 'sizes', 'alt', 'title', 'width', 'height', 'colspan',
                        'rowspan', 'headers', 'scope', 'abbr', 'span', 'datetime', 'cite', 'lang', 'dir',
                        'start', 'reversed', 'type', 'media', 'id', 'class']);
  // The absolute form of a web address (and of a mail address where allowed), or null.
  const absolute = (value, mail) => {
    try {
      const url = new URL(value.trim(), doc.baseURI);
      const web = url.protocol === 'http:' || url.protocol === 'https:';
      return web || (mail && url.protocol === 'mailto:') ? url.href : null;
    } catch (e) {
      return null;
    }
  };
  for (const element of [body, ...body.querySelectorAll('*')]) {
    for (const attribute of Array.from(element.attributes)) {
      const name = attribute.name.toLowerCase();
      const value = attribute.value;
      let keep = kept.has(name) ? value : null;
      if (keep !== null && (name === 'href' || name === 'src' || name === 'cite')) {
        if (name === 'href' && value.trim().startsWith('#'))
          keep = value.trim();
        else if (name === 'src' && element.localName === 'img' && /^data:image\/(png|gif|jpeg|webp);/i.test(value.trim()))
          keep = value.trim();
        else
          keep = absolute(value, name === 'href');
      } else if (keep !== null && name === 'srcset') {
        const candidates = value.split(',').map((c) => c.trim()).filter((c) => c);
        const rewritten = candidates.map((c) => {
          const [address, ...size] = c.split(/\s+/);
          const url = absolute(address, false);
          return url === null ? null : [url, ...size].join(' ');
        });
        keep = rewritten.includes(null) ? null : rewritten.join(', ');
      }
      element.removeAttribute(attribute.name);
      if (keep !== null)
        element.setAttribute(name, keep);
    }
  }
  if (!body.textContent.trim())
    return null;
  return {
    title: article.title || '',
    byline: article.byline || '',
    siteName: article.siteName || '',
    content: body.innerHTML,
  };
})
