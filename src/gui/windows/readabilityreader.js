// Runs in the ticker's own script world, on a blank page of its own whose
// address is the article's. The downloaded page is parsed into a document that
// has no window: none of its scripts run and nothing of it is loaded. Mozilla's
// Readability finds the article in it; its body is then cleared of everything
// active and of pictures that only count readers or reach into the local
// network before it leaves here, and every address in it is made absolute.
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
  // Pictures that only count readers (a pixel wide or high, or less), and
  // pictures at addresses of this machine or of its local network, which a
  // publisher's page has no business reaching through the reader's.
  const pixelSized = (value) => {
    const match = value === null ? null : /^[\t\n\f\r ]*(\d+(?:\.\d+)?)(%?)/.exec(value);
    return match !== null && match[2] !== '%' && parseFloat(match[1]) <= 1;
  };
  const localIPv4 = (a, b) => a === 0 || a === 127 || a === 10 || (a === 172 && b >= 16 && b <= 31)
    || (a === 192 && b === 168) || (a === 169 && b === 254);
  // The host as the URL parser leaves it: IPv4 dotted, IPv6 in brackets and
  // in hexadecimal groups, names in lower case and in their ASCII form.
  const localHost = (host) => {
    host = host.replace(/\.$/, '');
    if (host === 'localhost' || host.endsWith('.localhost'))
      return true;
    const v4 = /^(\d+)\.(\d+)\.\d+\.\d+$/.exec(host);
    if (v4)
      return localIPv4(Number(v4[1]), Number(v4[2]));
    if (!host.startsWith('['))
      return false;
    const halves = host.slice(1, -1).split('::');
    const head = halves[0] ? halves[0].split(':') : [];
    const tail = halves.length > 1 && halves[1] ? halves[1].split(':') : [];
    const g = [...head, ...Array(Math.max(0, 8 - head.length - tail.length)).fill('0'), ...tail]
      .map((group) => parseInt(group, 16));
    // ::, ::1 and IPv4 in IPv6 (::a.b.c.d, ::ffff:a.b.c.d) by the IPv4 address inside.
    if (g.slice(0, 5).every((group) => group === 0) && (g[5] === 0 || g[5] === 0xffff))
      return localIPv4(g[6] >> 8, g[6] & 0xff);
    return (g[0] & 0xffc0) === 0xfe80 || (g[0] & 0xffc0) === 0xfec0 || (g[0] & 0xfe00) === 0xfc00;
  };
  const localAddress = (address) => {
    try {
      const url = new URL(address);
      return (url.protocol === 'http:' || url.protocol === 'https:') && localHost(url.hostname);
    } catch (e) {
      return true;
    }
  };
  const addressesOf = (element) => [
    ...(element.hasAttribute('src') ? [element.getAttribute('src')] : []),
    ...(element.getAttribute('srcset') || '').split(',').map((c) => c.trim().split(/\s+/)[0]).filter((a) => a),
  ];
  for (const element of Array.from(body.querySelectorAll('img, source'))) {
    const pixel = element.localName === 'img'
      && (pixelSized(element.getAttribute('width')) || pixelSized(element.getAttribute('height')));
    if (pixel || addressesOf(element).some(localAddress))
      element.remove();
  }

  if (!body.textContent.trim())
    return null;
  return {
    title: article.title || '',
    byline: article.byline || '',
    content: body.innerHTML,
  };
})
